# Reads a program's compiled resources (its .exe, or the resource object)
# back into script form with windres and checks them: the application
# manifest and the version resource of every program, and Tarnex's icon
# group.
# Usage: cmake -DWINDRES=... -DOBJECTS=Kelvardin.exe -DPROGRAM=Kelvardin
#              [-DUTF8=OFF] -P check_resources.cmake
# UTF8=OFF checks that the manifest is the one without the UTF-8 code page.
execute_process(COMMAND ${WINDRES} -J coff -i ${OBJECTS} -O rc
                OUTPUT_VARIABLE script RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "windres could not read ${OBJECTS}")
endif()

# SEND_ERROR lets every check run and still fails the script.
function(expect what pattern)
  if(NOT script MATCHES "${pattern}")
    message(SEND_ERROR "missing: ${what}")
  endif()
endfunction()

# The manifest, as windres writes it: in quoted lines, quotes doubled.
expect("manifest as RT_MANIFEST 1" "\n1 24 /\\* RT_MANIFEST \\*/\nBEGIN\n")
expect("asInvoker" "<requestedExecutionLevel level=\"\"asInvoker\"\"")
foreach(os 35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38
           1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a)
  expect("supportedOS ${os}" "<supportedOS Id=\"\"{${os}}\"\"/>")
endforeach()
if(UTF8 STREQUAL "OFF")
  if(script MATCHES "activeCodePage")
    message(SEND_ERROR "the manifest names an active code page")
  endif()
else()
  expect("activeCodePage UTF-8" "<activeCodePage xmlns=\"\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\"\">UTF-8</activeCodePage>")
endif()
expect("longPathAware" "<longPathAware xmlns=\"\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\"\">true</longPathAware>")
expect("dpiAware fallback" "<dpiAware xmlns=\"\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\"\">true/pm</dpiAware>")
expect("dpiAwareness PerMonitorV2" "<dpiAwareness xmlns=\"\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\"\">PerMonitorV2, PerMonitor</dpiAwareness>")
expect("Common Controls" "name=\"\"Microsoft.Windows.Common-Controls\"\"")
expect("Common Controls 6" "version=\"\"6.0.0.0\"\"")
# The version resource: the package's, 1.12, in both programs.
set(numbers "1, 12, 0, 0")
set(version 1.12.0.0)
expect("FILEVERSION" "FILEVERSION ${numbers}")
expect("PRODUCTVERSION" "PRODUCTVERSION ${numbers}")
expect("English (United Kingdom), Unicode" "BLOCK \"080904B0\"")
expect("Translation" "VALUE \"Translation\", 0x809, 1200")
foreach(entry "FileVersion\", \"${version}" "ProductVersion\", \"${version}"
              "FileDescription\", \"${PROGRAM}" "InternalName\", \"${PROGRAM}"
              "ProductName\", \"${PROGRAM}" "OriginalFilename\", \"${PROGRAM}.exe"
              "CompanyName\", \"Quillmarsh"
              "LegalCopyright\", \"Copyright \\(C\\) 2017-2026 Quillmarsh")
  expect("${entry}" "VALUE \"${entry}\"")
endforeach()

if(NOT PROGRAM STREQUAL "Tarnex")
  return()
endif()

string(REGEX MATCHALL "[0-9]+ 3 /\\* RT_ICON \\*/" images "${script}")
list(LENGTH images image_count)
if(NOT image_count EQUAL 9)
  message(SEND_ERROR "expected 9 icon images, found ${image_count}")
endif()
expect("icon group IDI_APPICON of nine images"
       "\"IDI_APPICON\" 14 /\\* RT_GROUP_ICON \\*/\nBEGIN\n   0, 1, 9,")
foreach(size 020 040 060)  # 16, 32 and 48 pixels, in octal
  foreach(depth "\\\\020\\\\000\", 1, 4," "\\\\000\\\\000\", 1, 8,"
                "\\\\000\\\\000\", 1, 32,")
    expect("icon image ${size} ${depth}" "\"\\\\${size}\\\\${size}${depth}")
  endforeach()
endforeach()
