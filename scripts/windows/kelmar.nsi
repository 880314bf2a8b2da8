; The Windows installer, made by scripts/windows/installer from the package folder, which defines
; PACKAGE (the folder), VERSION, FILE_VERSION (four numbers), OUTPUT, ICON and PROGRAM_FILES (the
; package's own entries, for their removal).
;
; It installs for the signed-in user alone, with no elevation, into %LOCALAPPDATA%\Programs\kelmar:
; the program keeps its data\ folder beside its executable, and that folder must be the user's to
; write. An upgrade stops a running copy, then replaces the program's files and data\bundle;
; everything else under data\ (settings, sign-in, logs) is the user's and stays. The uninstaller
; stops a running copy too, has the program undo what only it knows of (kelmar.exe --uninstall:
; a system proxy still pointing at its port, its PID folder), removes the files, the shortcut, the
; start-with-Windows entry and the uninstall entry, and asks whether to keep the user's data; a
; silent run (/S) keeps it.

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "${PROGRAM_FILES}"

!define EXE "kelmar.exe"
!define UNINSTALLER "uninstall.exe"
!define CORE "data\bundle\assets\help\libclash-helper.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\kelmar"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; Where the program's preference store lies (QSettings, organisation "Quenlow", application
; "kelmar"): the sign-in and the remembered password.
!define PREFERENCES_DIR "$APPDATA\Quenlow"

; The name people see (the window's title, the Start menu, Apps and the version resources);
; the files, folders and registry keys keep the program's own name.
!define DISPLAY_NAME "Quenlow"

Name "${DISPLAY_NAME}"
OutFile "${OUTPUT}"
InstallDir "$LOCALAPPDATA\Programs\kelmar"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${DISPLAY_NAME} ${VERSION}"

Var KeepData

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipDirectoryOnUpgrade
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

VIProductVersion "${FILE_VERSION}"
VIFileVersion "${FILE_VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductName" "${DISPLAY_NAME}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "CompanyName" "${DISPLAY_NAME}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileDescription" "${DISPLAY_NAME} 安装程序"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "LegalCopyright" "Copyright (C) the ${DISPLAY_NAME} developers"

; Runs the installed program in one of its installer modes (--quit, --uninstall) and waits for it:
; it asks a running copy to quit and returns once that copy has let its data folder go. That
; copy's process ends a moment later, so the files are then waited for until Windows lets them be
; written, which it refuses while a program runs from them. A copy that does not go is reported
; with Retry and Cancel; silently, or on Cancel, the installer stops there with exit code 2.
!macro StopRunningCopy MODE
  ${Do}
    StrCpy $0 "stopped"
    ${If} ${FileExists} "$INSTDIR\${EXE}"
      DetailPrint "正在退出运行中的 kelmar..."
      ClearErrors
      ExecWait '"$INSTDIR\${EXE}" ${MODE}' $1
      ${If} ${Errors}
        ; It cannot even start (a damaged file): then nothing runs from it either, which the wait
        ; for its file below tells.
        StrCpy $1 0
      ${EndIf}
      ; 4: the folder cannot hold the program's lock file, so no copy runs over it either.
      ${If} $1 <> 0
      ${AndIf} $1 <> 4
        StrCpy $0 "running"
      ${EndIf}
      ; 15 s in steps of a quarter second.
      StrCpy $2 0
      ${DoWhile} $0 == "stopped"
        ClearErrors
        FileOpen $3 "$INSTDIR\${EXE}" a
        ${IfNot} ${Errors}
          FileClose $3
          ${IfNot} ${FileExists} "$INSTDIR\${CORE}"
            ${Break}
          ${EndIf}
          FileOpen $3 "$INSTDIR\${CORE}" a
          ${IfNot} ${Errors}
            FileClose $3
            ${Break}
          ${EndIf}
        ${EndIf}
        IntOp $2 $2 + 1
        ${If} $2 > 60
          StrCpy $0 "running"
        ${Else}
          Sleep 250
        ${EndIf}
      ${Loop}
    ${EndIf}
    ${If} $0 == "stopped"
      ${Break}
    ${EndIf}
    ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "kelmar 仍在运行，无法继续。$\r$\n$\r$\n请从托盘菜单中选择“退出”，然后重试。" /SD IDCANCEL IDRETRY`
      DetailPrint "kelmar 仍在运行，已取消"
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${Loop}
!macroend

Function .onInit
  ; One installer at a time: two would replace the same files under each other.
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "kelmar-setup") p .r0 ?e'
  Pop $1
  ${If} $1 = 183 ; ERROR_ALREADY_EXISTS
    MessageBox MB_OK|MB_ICONEXCLAMATION "kelmar 安装程序已在运行。" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd

; An upgrade goes where the installed copy is: a second copy elsewhere would take the uninstall
; entry over and leave the first one behind without it.
Function SkipDirectoryOnUpgrade
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\${EXE}"
    Abort
  ${EndIf}
FunctionEnd

Section "kelmar"
  SetOutPath "$INSTDIR"
  !insertmacro StopRunningCopy "--quit"
  ; What the version before installed gives way to this one's; the rest of data\ is the user's.
  !insertmacro RemoveProgramFiles
  File /r "${PACKAGE}/*"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  ; Started from its folder, as the program expects.
  CreateShortCut "$SMPROGRAMS\${DISPLAY_NAME}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${DISPLAY_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${DISPLAY_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; The program's own files in KB: the folder without the user's part of data\.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  ${GetSize} "$INSTDIR\data" "/S=0K" $3 $1 $2
  ${GetSize} "$INSTDIR\data\bundle" "/S=0K" $4 $1 $2
  IntOp $0 $0 - $3
  IntOp $0 $0 + $4
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Only the registered installation is removed, and only by the uninstaller that lies in it: a copy
; elsewhere, or one run again once the removal is through, finds nothing to do and says so.
Function un.onInit
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
  ${OrIf} $0 != $INSTDIR
    MessageBox MB_OK|MB_ICONINFORMATION "没有在 $INSTDIR 找到已安装的 kelmar，无需卸载。" /SD IDOK
    SetErrorLevel 0
    Quit
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ; Asked first, so that an answer never comes after half the removal.
  StrCpy $KeepData "yes"
  ${IfNot} ${Cmd} `MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON1 "是否保留 kelmar 的用户数据（设置、登录信息和日志）？$\r$\n$\r$\n选择“是”保留，以后重新安装时继续使用；选择“否”一并删除。" /SD IDYES IDYES`
    StrCpy $KeepData "no"
  ${EndIf}

  !insertmacro StopRunningCopy "--uninstall"
  !insertmacro RemoveProgramFiles
  Delete "$INSTDIR\${UNINSTALLER}"
  Delete "$SMPROGRAMS\${DISPLAY_NAME}.lnk"
  ; The start-with-Windows entry, when it starts this copy and not another one.
  ReadRegStr $0 HKCU "${RUN_KEY}" "kelmar"
  StrCpy $1 '"$INSTDIR\${EXE}"'
  StrLen $2 $1
  StrCpy $3 $0 $2
  StrCpy $4 "$INSTDIR\${EXE}"
  StrLen $5 $4
  StrCpy $6 $0 $5
  ${If} $3 == $1
  ${OrIf} $6 == $4
    DeleteRegValue HKCU "${RUN_KEY}" "kelmar"
  ${EndIf}
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The folder of the program's PID folders, once --uninstall has removed this installation's
  ; and no other copy keeps one there.
  RMDir "$LOCALAPPDATA\kelmar"

  ${If} $KeepData == "no"
    RMDir /r "$INSTDIR\data"
    Delete "${PREFERENCES_DIR}\kelmar.ini"
    RMDir "${PREFERENCES_DIR}"
  ${EndIf}
  ; Either goes only when nothing is left in it.
  RMDir "$INSTDIR\data"
  RMDir "$INSTDIR"
SectionEnd
