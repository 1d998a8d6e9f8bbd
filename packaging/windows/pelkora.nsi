; The Windows installer of Pelkora, built by scripts/windows-package, which
; stages the files and passes:
;   VERSION     the version of project() in CMakeLists.txt
;   SOURCE_DIR  the repository (for the licence and the icon)
;   FILES_NSH   the lists of staged files: macros PELKORA_INSTALL_FILES and
;               PELKORA_REMOVE_FILES
;   OUT_FILE    the installer to write
; It installs for all users into Program Files\Pelkora, with a Start-menu
; shortcut, an uninstaller and the entry in Add/Remove Programs. Silent with
; /S. The uninstaller removes exactly the files it installed: the record
; file 地址记录.txt, beside the program or in %APPDATA%\Pelkora, stays.

!macro PELKORA_REQUIRE NAME
  !ifndef ${NAME}
    !error "${NAME} is not defined: build with scripts/windows-package"
  !endif
!macroend
!insertmacro PELKORA_REQUIRE VERSION
!insertmacro PELKORA_REQUIRE SOURCE_DIR
!insertmacro PELKORA_REQUIRE FILES_NSH
!insertmacro PELKORA_REQUIRE OUT_FILE

Unicode true
; A 64-bit installer for a 64-bit program: Program Files and the registry
; are the 64-bit ones without redirection, and it runs where the program
; runs (wine64 too, which starts no 32-bit programs).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!define PRODUCT "Pelkora"
!define PUBLISHER "The Pelkora developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Pelkora"

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64\Pelkora"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}, MIT licence"

!include "MUI2.nsh"
!include "${FILES_NSH}"

!define MUI_ICON "${SOURCE_DIR}/ui/resources/pelkora.ico"
!define MUI_UNICON "${SOURCE_DIR}/ui/resources/pelkora.ico"
!define MUI_ABORTWARNING

; No "run now" on the finish page: started by the installer the program
; would run elevated, find Program Files writable and keep its records there.
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${SOURCE_DIR}/LICENSE"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the default; English for systems in English.
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString ShortcutDescription ${LANG_SIMPCHINESE} "监视拼图活动，收集各块拼图的图片地址"
LangString ShortcutDescription ${LANG_ENGLISH} "Watches the puzzle-piece event and collects the pieces' picture addresses"

Function .onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Section "Pelkora" SectionProgram
  SectionIn RO
  !insertmacro PELKORA_INSTALL_FILES
  WriteUninstaller "$INSTDIR\uninstall.exe"

  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\Pelkora.lnk" "$INSTDIR\pelkora.exe" "" \
    "$INSTDIR\pelkora.exe" 0 SW_SHOWNORMAL "" "$(ShortcutDescription)"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\pelkora.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  SectionGetSize ${SectionProgram} $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\Pelkora.lnk"
  !insertmacro PELKORA_REMOVE_FILES
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: a record file kept beside the program stays, and so
  ; does its folder.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
