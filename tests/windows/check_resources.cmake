# Reads Tarnex's compiled resources back into script form with windres and
# checks the icon group and the version resource.
# Usage: cmake -DWINDRES=... -DOBJECTS=tarnex.rc.obj -P check_resources.cmake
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
expect("FILEVERSION" "FILEVERSION 1, 12, 0, 0")
expect("PRODUCTVERSION" "PRODUCTVERSION 1, 12, 0, 0")
expect("English (United Kingdom), Unicode" "BLOCK \"080904B0\"")
expect("Translation" "VALUE \"Translation\", 0x809, 1200")
foreach(entry "FileVersion\", \"1.12.0.0" "ProductVersion\", \"1.12.0.0"
              "FileDescription\", \"Tarnex" "InternalName\", \"Tarnex"
              "ProductName\", \"Tarnex" "OriginalFilename\", \"Tarnex.exe"
              "CompanyName\", \"Quillmarsh"
              "LegalCopyright\", \"Copyright \\(C\\) 2017-2026 Quillmarsh")
  expect("${entry}" "VALUE \"${entry}\"")
endforeach()
