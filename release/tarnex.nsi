; The Tarnex installer: installs the 64-bit programs on 64-bit Windows and
; the 32-bit ones elsewhere, for the current user, without administrator
; rights, puts the install folder on the user's PATH with Kelvardin and
; registers an uninstaller that takes both back. A copy installed in
; another folder is uninstalled first, silently, by its own uninstaller.
; The installer never edits PATH itself: its strings hold 1024 characters,
; and a PATH cut to that length would be lost. Built by
; scripts/make-setup.sh, which defines
;   VERSION          1.12
;   VERSION_NUMBERS  1.12.0.0
;   FILES32, FILES64 the generated lists that install the 32-bit and the
;                    64-bit package's files, one line each
;   REMOVE           the generated list that removes them (the same names)
;   SIZE32_KB, SIZE64_KB  the size of the installed files in KiB
;   ICON             Tarnex's icon
;   OUTFILE          the installer to write
Unicode true
; The shipped installer is a 32-bit program; TARGET (amd64-unicode) makes a
; 64-bit one of the same script, for tests on a machine that runs no 32-bit
; programs.
!ifdef TARGET
Target ${TARGET}
!endif
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnex"

Name "Tarnex ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tarnex"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

BrandingText "Tarnex ${VERSION}"

; What the finish page says of PATH, set by the install.
Var PathNote

; A cancel asks first.
!define MUI_ABORTWARNING
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_TEXT "Tarnex ${VERSION} is installed in $INSTDIR.$\r$\n$\r$\n$PathNote Tarnex -help opens its help page."
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION_NUMBERS}"
VIFileVersion "${VERSION_NUMBERS}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "Tarnex"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "Quillmarsh"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright (C) 2017-2026 Quillmarsh"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "Tarnex ${VERSION} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION_NUMBERS}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION_NUMBERS}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "OriginalFilename" "Tarnex-${VERSION}-setup.exe"

; Tells the running programs that the user's environment changed, so that
; a command prompt opened from Explorer afterwards sees the new PATH:
; WM_SETTINGCHANGE (0x1A) with "Environment" to HWND_BROADCAST (0xFFFF),
; SMTO_ABORTIFHUNG (2), waiting at most 5 seconds for each window.
!macro BroadcastEnvironment
  System::Call 'user32::SendMessageTimeoutW(p 0xffff, i 0x1a, p 0, w "Environment", i 2, i 5000, *p .r9)'
!macroend

; A line in the window's details and in install.log in the install folder
; (UTF-16, open in $8), which is where a silent install says what it did.
!macro Note text
  DetailPrint "${text}"
  FileWriteUTF16LE $8 "${text}$\r$\n"
!macroend

; The folder of a copy installed elsewhere whose uninstaller is gone, to be
; taken off PATH once the new Kelvardin is in place.
Var OtherFolder

; A copy installed in another folder than this install's: its own
; uninstaller takes its folder off PATH and removes its files and key,
; silently and in place (_?=, so that it is waited for); its key is then
; written anew. Installing into the same folder replaces the files.
!macro RemoveOtherCopy
  StrCpy $OtherFolder ""
  ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ; (NSIS compares strings without case, as Windows compares folders.)
  ${If} $1 != ""
  ${AndIf} $1 != $INSTDIR
    ${If} ${FileExists} "$1\Uninstall.exe"
      StrCpy $2 "none"
      ExecWait '"$1\Uninstall.exe" /S _?=$1' $2
      ; Run in place, the uninstaller leaves itself.
      Delete "$1\Uninstall.exe"
      RMDir "$1"
      !insertmacro Note "Tarnex in $1 was uninstalled first (its uninstaller's status: $2)."
    ${Else}
      StrCpy $OtherFolder $1
    ${EndIf}
  ${EndIf}
!macroend

Section "Tarnex"
  SetOutPath "$INSTDIR"
  FileOpen $8 "$INSTDIR\install.log" w
  FileWriteWord $8 0xfeff
  !insertmacro RemoveOtherCopy
  ${If} ${RunningX64}
    !include "${FILES64}"
  ${Else}
    !include "${FILES32}"
  ${EndIf}
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tarnex ${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Quillmarsh"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tarnex.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  ${If} ${RunningX64}
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE64_KB}
  ${Else}
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE32_KB}
  ${EndIf}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  !insertmacro Note "Tarnex ${VERSION} installed in $INSTDIR."

  ${If} $OtherFolder != ""
    StrCpy $0 "none"
    ExecWait '"$INSTDIR\Kelvardin.exe" -remove "$OtherFolder"' $0
    !insertmacro Note "$OtherFolder, where Tarnex was installed without its uninstaller, is taken off your PATH (Kelvardin's status: $0)."
  ${EndIf}
  ; Kelvardin adds the folder unless PATH lists it already; a program that
  ; cannot be started leaves $0 as it is.
  StrCpy $0 "none"
  ExecWait '"$INSTDIR\Kelvardin.exe" "$INSTDIR"' $0
  ${If} $0 == 0
    !insertmacro Note "$INSTDIR is on your PATH."
    StrCpy $PathNote "Command prompts that you open from now on find Tarnex on your PATH."
    !insertmacro BroadcastEnvironment
  ${Else}
    !insertmacro Note "Couldn't add $INSTDIR to your PATH (Kelvardin's status: $0). Tarnex is installed all the same; run it from its folder."
    StrCpy $PathNote "Its folder could not be added to your PATH: run Tarnex from there."
    MessageBox MB_OK|MB_ICONEXCLAMATION "Couldn't add $INSTDIR to your PATH.$\r$\n$\r$\nTarnex is installed all the same: run it from its folder, or add the folder to your PATH yourself." /SD IDOK
  ${EndIf}
  FileClose $8
SectionEnd

Section "Uninstall"
  ; Kelvardin first, while it is still there.
  StrCpy $0 "none"
  ExecWait '"$INSTDIR\Kelvardin.exe" -remove "$INSTDIR"' $0
  ${If} $0 == 0
    DetailPrint "$INSTDIR is off your PATH."
    !insertmacro BroadcastEnvironment
  ${Else}
    DetailPrint "Couldn't take $INSTDIR off your PATH (Kelvardin's status: $0)."
    MessageBox MB_OK|MB_ICONEXCLAMATION "Couldn't take $INSTDIR off your PATH; you may remove it yourself." /SD IDOK
  ${EndIf}
  ; Exactly the files the installer put there; a folder goes only when it
  ; is empty then, so that a user's own files stay.
  !include "${REMOVE}"
  Delete "$INSTDIR\install.log"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
