; KOVARI Trelix for Windows: a per-user installer (no administrator rights), with
; Start-menu and desktop shortcuts and an entry in "Apps & features". The
; uninstaller keeps the shop's data unless the user ticks its removal.
; makensis -DVERSION=1.0.1 -DPROGRAM=<kovari-trelix.exe> -DICON=<icon.ico>
;          -DNOTICES=<third-party-licenses.md> -DHOST_NOTICES=<copyright> -DBROTLI_LICENSE=<LICENSE>
;          -DOUTFILE=<setup.exe> installer.nsi
; A 64-bit installer: the program is 64-bit, and Wine here runs only 64-bit programs.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "nsDialogs.nsh"
!include "LogicLib.nsh"

!define PRODUCT "KOVARI Trelix"
!define EXE "kovari-trelix.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KOVARI Trelix"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\KOVARI Trelix"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1036 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1036 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "FileDescription" "Installation de ${PRODUCT}"
VIAddVersionKey /LANG=1036 "CompanyName" "KOVARI"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
UninstPage custom un.DataPage un.DataPageLeave
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "French"

Var RemoveData
Var RemoveDataBox

Section "Programme"
  SetOutPath "$INSTDIR"
  File "/oname=${EXE}" "${PROGRAM}"
  File "/oname=kovari-trelix.ico" "${ICON}"
  File "/oname=licences-tierces.md" "${NOTICES}"
  File "/oname=copyright.txt" "${HOST_NOTICES}"
  File "/oname=licence-brotli.txt" "${BROTLI_LICENSE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  CreateShortCut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "KOVARI"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  StrCpy $RemoveData 0
FunctionEnd

Function un.DataPage
  !insertmacro MUI_HEADER_TEXT "Données de l'atelier" "Les fiches, comptes et réglages restent sur cet ordinateur."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 36u "Les données de l'atelier (fiches, stock, caisse, comptes) sont conservées : une nouvelle installation les retrouvera. Les documents enregistrés dans « Documents » ne sont jamais supprimés."
  Pop $0
  ${NSD_CreateCheckbox} 0 44u 100% 12u "Supprimer aussi les données de l'atelier (définitif)"
  Pop $RemoveDataBox
  nsDialogs::Show
FunctionEnd

Function un.DataPageLeave
  ${NSD_GetState} $RemoveDataBox $RemoveData
FunctionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\kovari-trelix.ico"
  Delete "$INSTDIR\licences-tierces.md"
  Delete "$INSTDIR\copyright.txt"
  Delete "$INSTDIR\licence-brotli.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${If} $RemoveData == ${BST_CHECKED}
    RMDir /r "$LOCALAPPDATA\com.kovari.trelix"
    RMDir /r "$LOCALAPPDATA\KOVARI\com.kovari.trelix"
    RMDir "$LOCALAPPDATA\KOVARI"
  ${EndIf}
SectionEnd
