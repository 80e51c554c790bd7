; reasons.nsi -- runs the FileCopy cases of copy_cases.py in a silent installer: the last-error value by ?e, the steps by a callback
; Build:  makensis [-DANSI] -DOUTFILE=reasons.exe -DCASES=cases.nsh reasons.nsi   (dist\win32\Kelvane.dll beside it)
; cases.nsh holds one "!insertmacro KvCase NAME ENTRY SOURCE TARGET FLAGS CANCEL_AT" line per case; results.txt gets a line each.
!ifdef ANSI
  Unicode false
!endif
!include LogicLib.nsh

Name "Kelvane reasons"
OutFile "${OUTFILE}"
RequestExecutionLevel user
SilentInstall silent

!define KELVANE '"$PLUGINSDIR\Kelvane.dll"'
!define FILECOPY_STEP_TOTALS 0
!define FILECOPY_STEP_COPIED 1
!define FILECOPY_CONTINUE 0
!define FILECOPY_CANCEL 1

Var CancelAt
Var Steps
Var First
Var FilesTotal
Var KiBTotal
Var Copied
Var KiBSum

; Answers each call of the callback until the export returns; then $2 holds ?e's last-error value.
; The callback's arguments are in $R1 (context) to $R9: step, source, target, size_kib,
; files_done, files_total, kib_done, kib_total.
Function KvSteps
  StrCpy $Steps 0
  StrCpy $Copied 0
  StrCpy $KiBSum 0
  step:
    Pop $2
    StrCmp $2 "callback1" 0 done
    ${If} $Steps == 0
      StrCpy $First $R2
      StrCpy $FilesTotal $R7
      StrCpy $KiBTotal $R9
    ${EndIf}
    IntOp $Steps $Steps + 1
    StrCpy $3 ${FILECOPY_CONTINUE}
    ${If} $R2 == ${FILECOPY_STEP_COPIED}
      IntOp $Copied $Copied + 1
      IntOp $KiBSum $KiBSum + $R5
      StrCmp $R6 $CancelAt 0 +2
        StrCpy $3 ${FILECOPY_CANCEL}
    ${ElseIf} $R2 == ${FILECOPY_STEP_TOTALS}
      StrCmp $CancelAt 0 0 +2
        StrCpy $3 ${FILECOPY_CANCEL}
    ${EndIf}
    Push $3
    System::Call $R0
    Goto step
  done:
FunctionEnd

; The paths go in registers ($5, $6): a System::Call text, with its arguments put in, holds at most
; NSIS's string size (1024 characters), which two long paths in place would pass.
!macro KvCase NAME ENTRY SOURCE TARGET FLAGS CANCEL_AT
  StrCpy $5 "$EXEDIR\${SOURCE}"
  StrCpy $6 "$EXEDIR\${TARGET}"
  !if "${ENTRY}" == "FileCopy"
    System::Call '${KELVANE}::FileCopy(m r5, m r6, i ${FLAGS}) i .r1 ?e'
    Pop $2
    FileWrite $9 "${NAME} $1 $2$\r$\n"
  !else if "${ENTRY}" == "FileCopyW"
    System::Call '${KELVANE}::FileCopyW(w r5, w r6, i ${FLAGS}) i .r1 ?e'
    Pop $2
    FileWrite $9 "${NAME} $1 $2$\r$\n"
  !else
    ; FileCopyEx hears texts of the code page ("m"), FileCopyExW UTF-16 ones ("w").
    !if "${ENTRY}" == "FileCopyEx"
      !define /redef KV_TEXT m
    !else
      !define /redef KV_TEXT w
    !endif
    StrCpy $CancelAt ${CANCEL_AT}
    StrCpy $First "-"
    StrCpy $FilesTotal "-"
    StrCpy $KiBTotal "-"
    StrCpy $R6 0
    StrCpy $R8 0
    System::Get '(i .R1, i .R2, ${KV_TEXT} .R3, ${KV_TEXT} .R4, i .R5, i .R6, i .R7, i .R8, i .R9) iss'
    Pop $R0
    System::Call '${KELVANE}::${ENTRY}(${KV_TEXT} r5, ${KV_TEXT} r6, i ${FLAGS}, k R0, p 0) i .r1 ?e'
    Call KvSteps
    System::Free $R0
    FileWrite $9 "${NAME} $1 $2 $Steps $First $FilesTotal $KiBTotal $R6 $R8 $Copied $KiBSum$\r$\n"
  !endif
!macroend

Section
  InitPluginsDir
  File "/oname=$PLUGINSDIR\Kelvane.dll" "dist\win32\Kelvane.dll"
  FileOpen $9 "$EXEDIR\results.txt" w
  !include "${CASES}"
  ; A last call that unloads the DLL.
  System::Call '${KELVANE}::FileCopyLastError() i .r1 ?u'
  FileWrite $9 "end$\r$\n"
  FileClose $9
SectionEnd
