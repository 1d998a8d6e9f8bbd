# The Windows packages, made by CPack in a build tree of the Windows program
# (./scripts/windows-package, or cpack there): both hold the files of the
# component "program", as `cmake --install --strip` puts them in one folder.
#   pelkora-VERSION-windows-x64.zip        a folder Pelkora\ to unpack and run
#   pelkora-VERSION-windows-x64-setup.exe  the installer (NSIS)
# The installer installs for all users (it asks for administrator rights)
# into Program Files\Pelkora, with a Start-menu folder Pelkora holding the
# program's shortcut and the uninstaller's, and the program's entry in
# Add/Remove Programs; /S installs silently. Its uninstaller (uninstall.exe,
# /S too) removes exactly the files it installed: the record file
# 地址记录.txt, beside the program or in %APPDATA%\Pelkora, stays. The
# installer speaks the system's language, Chinese where the system speaks
# none that it knows.
set(CPACK_GENERATOR "ZIP;NSIS")
set(CPACK_VERBATIM_VARIABLES ON)  # the NSIS lines below are taken as written
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};program;/")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/cpack-generators.cmake")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Pelkora)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Pelkora)
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
# Each package is installed and stripped on its own, and strip writes the time
# into a DLL's header: one time for both (CPACK_PELKORA_SOURCE_DATE_EPOCH, see
# CMakeLists.txt), so that they hold the same files to the byte.

set(CPACK_NSIS_PACKAGE_NAME Pelkora)
set(CPACK_NSIS_DISPLAY_NAME Pelkora)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_UNINSTALL_NAME uninstall)
set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/ui/resources/pelkora.ico")
set(CPACK_NSIS_MUI_UNIICON "${CPACK_NSIS_MUI_ICON}")
set(CPACK_NSIS_INSTALLED_ICON_NAME pelkora.exe)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# No "run now" on the finish page: started by the installer the program
# would run elevated, find Program Files writable and keep its records there.

# What CPack has no setting for. A 64-bit installer for a 64-bit program: it
# runs where the program runs (wine64 too, which starts no 32-bit programs),
# and Program Files and the registry are the 64-bit ones. (CPack's
# CPACK_NSIS_BRANDING_TEXT asks for a trimming that makensis offers only on
# Windows.) The first language
# table made is the installer's default: Chinese, made here by the shortcut's
# description before CPack's list of languages. The installer keeps no file
# times (SetDateSave off), so that two builds give the same installer: the
# installed files take the time they are installed at.
set(uninstall_key "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}")
set(CPACK_NSIS_DEFINES "
  Target amd64-unicode
  SetDateSave off
  !include FileFunc.nsh
  BrandingText \"Pelkora ${PROJECT_VERSION}\"
  LangString PelkoraShortcut 2052 \"监视拼图活动，收集各块拼图的图片地址\"
  LangString PelkoraShortcut 1033 \"Watches the puzzle-piece event and collects the pieces' picture addresses\"
  VIProductVersion ${PROJECT_VERSION}.0
  VIAddVersionKey /LANG=0 ProductName Pelkora
  VIAddVersionKey /LANG=0 ProductVersion ${PROJECT_VERSION}
  VIAddVersionKey /LANG=0 FileVersion ${PROJECT_VERSION}
  VIAddVersionKey /LANG=0 FileDescription \"Pelkora ${PROJECT_VERSION} Setup\"
  VIAddVersionKey /LANG=0 CompanyName \"${CPACK_PACKAGE_VENDOR}\"
  VIAddVersionKey /LANG=0 LegalCopyright \"Copyright (c) 2026 ${CPACK_PACKAGE_VENDOR}, MIT licence\"")
set(CPACK_NSIS_CREATE_ICONS_EXTRA [=[
  CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\Pelkora.lnk" "$INSTDIR\pelkora.exe" "" "$INSTDIR\pelkora.exe" 0 SW_SHOWNORMAL "" "$(PelkoraShortcut)"]=])
set(CPACK_NSIS_DELETE_ICONS_EXTRA [=[
  Delete "$SMPROGRAMS\$MUI_TEMP\Pelkora.lnk"]=])
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  WriteRegStr SHCTX \"${uninstall_key}\" InstallLocation \"$INSTDIR\"
  WriteRegStr SHCTX \"${uninstall_key}\" QuietUninstallString '\"$INSTDIR\\uninstall.exe\" /S'
  \${GetSize} \"$INSTDIR\" /S=0K $0 $1 $2
  WriteRegDWORD SHCTX \"${uninstall_key}\" EstimatedSize $0")
