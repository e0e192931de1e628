; The Windows installer of VYX TREMOLO (NSIS 3), made by cmake/windows/Packaging.cmake: the VST3
; bundle into the folder where every Windows host looks (C:\Program Files\Common Files\VST3), and
; vyx-host.exe, the licence, the read-me and the uninstaller into C:\Program Files\VYX Audio\VYX TREMOLO.
; Silent with /S. The uninstaller removes all of it and its entry in Apps & features.
;   makensis -DVERSION=... -DSTAGE=<folder with the files> -DOUTFILE=<setup.exe> Installer.nsi
; A 64-bit installer, like the plug-in: it runs where the plug-in does (and under a Wine without
; 32-bit support).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define PRODUCT "VYX TREMOLO"
!define COMPANY "VYX Audio"
!define BUNDLE "VYX TREMOLO.vst3"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${COMPANY}\${PRODUCT}"
ShowInstDetails show
ShowUninstDetails show

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles
LicenseData "${STAGE}/LICENSE.txt"

Function .onInit
    SetRegView 64
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "${PRODUCT}"
    ; A bundle left by an earlier version goes first, so that no old file stays in it.
    RMDir /r "$COMMONFILES64\VST3\${BUNDLE}"
    SetOutPath "$COMMONFILES64\VST3"
    File /r "${STAGE}/${BUNDLE}"

    SetOutPath "$INSTDIR"
    File "${STAGE}/vyx-host.exe"
    File "${STAGE}/LICENSE.txt"
    File "${STAGE}/README.txt"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    RMDir /r "$COMMONFILES64\VST3\${BUNDLE}"
    ; The VST3 folder itself only if nothing else is in it.
    RMDir "$COMMONFILES64\VST3"
    Delete "$INSTDIR\vyx-host.exe"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    RMDir "$INSTDIR\.."
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
