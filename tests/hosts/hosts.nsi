; hosts.nsi -- the NSIS lines of docs/hosts.md in a silent installer that writes down what they returned
; Build:  makensis [-DANSI] -DOUTFILE=host.exe hosts.nsi   (dist\win32\Kelvane.dll beside the script)
!ifdef ANSI
  Unicode false
!endif

Name "Kelvane host declarations"
OutFile "${OUTFILE}"
RequestExecutionLevel user
SilentInstall silent

Section
!define KELVANE '"$PLUGINSDIR\Kelvane.dll"'
!define FILECOPY_MOVE 1
!define FILECOPY_OVERWRITE 2
!define FILECOPY_RECURSE 4
!define FILECOPY_SKIP_EXISTING 8
!define FILECOPY_IF_NEWER 16
!define FILECOPY_ALL_OR_NOTHING 32

  InitPluginsDir
  File "/oname=$PLUGINSDIR\Kelvane.dll" "dist\win32\Kelvane.dll"

  ; Copy every .txt of data\ and its subdirectories, as .bak, replacing older copies.
  ; $5 is 1 when the copy ran to its end, 0 on failure.
  IntOp $1 ${FILECOPY_RECURSE} | ${FILECOPY_OVERWRITE}
  System::Call '${KELVANE}::FileCopyW(w "$EXEDIR\data\*.txt", w "$EXEDIR\copied\*.bak", i r1) i .r5'

  ; A code longer than NSIS's string size needs a buffer of its own:
  ; 2000 UTF-16 units and the NUL, 2 bytes each.
  System::Alloc 4002
  Pop $R0
  System::Call '${KELVANE}::EncodeW(p R0, w "Jane Example", i 2000, i 1234, i 5678) i .r6'
  ; $6 is 2000; read the code back in parts that fit a variable.
  System::Call '*$R0(&w1000 .r2)'
  IntOp $R1 $R0 + 2000
  System::Call '*$R1(&w1000 .r3)'
  System::Free $R0

  ; A code already issued by Encode: the text goes in the installer's code page. $8 is 16.
  System::Call '${KELVANE}::Encode(m .r0, m "Jane Example", i 16, i 1234, i 5678) i .r8'

  ; The last call unloads the DLL: $7 is 38, $4 the text.
  System::Call '${KELVANE}::WriteCLSID(m .r4, i 1, i 2, i 3, i 4) i .r7 ?u'

  FileOpen $9 "$EXEDIR\results.txt" w
  FileWrite $9 "FileCopyW $5$\r$\n"
  ; The two parts together are longer than one NSIS string: they are written one by one.
  FileWrite $9 "EncodeW $6 "
  FileWrite $9 $2
  FileWrite $9 $3
  FileWrite $9 "$\r$\n"
  FileWrite $9 "Encode $8 $0$\r$\n"
  FileWrite $9 "WriteCLSID $7 $4$\r$\n"

  ; Installer policies, one call each; $2, $3 and $4 are 1 when the call ran to its end.
  ; Lay down defaults: the files the user already has are kept as they are.
  System::Call '${KELVANE}::FileCopyW(w "$EXEDIR\data\", w "$EXEDIR\policies\", i ${FILECOPY_SKIP_EXISTING}) i .r2'
  ; Upgrade only older files: a target is replaced only when its source was written later.
  IntOp $3 ${FILECOPY_IF_NEWER} | ${FILECOPY_RECURSE}
  System::Call '${KELVANE}::FileCopyW(w "$EXEDIR\data\", w "$EXEDIR\policies\", i r3) i .r3'
  ; Replace the whole set or nothing: a failure undoes every change the call made.
  IntOp $4 ${FILECOPY_ALL_OR_NOTHING} | ${FILECOPY_OVERWRITE}
  IntOp $4 $4 | ${FILECOPY_RECURSE}
  System::Call '${KELVANE}::FileCopyW(w "$EXEDIR\data\", w "$EXEDIR\policies\", i r4) i .r4'

!include WinMessages.nsh  ; PBM_SETRANGE32, PBM_SETPOS
!define FILECOPY_STEP_COPIED 1
!define FILECOPY_CONTINUE 0
!define FILECOPY_CANCEL 1

  ; Progress: FileCopyExW calls back at each step with nine 32-bit arguments, which the
  ; System plug-in puts in $R1 to $R9 (context, step, source, target, size_kib, files_done,
  ; files_total, kib_done, kib_total) before it hands the call to the script.
  FindWindow $7 "#32770" "" $HWNDPARENT
  GetDlgItem $7 $7 1004  ; the progress bar of the installing page (none when silent)
  System::Get '(i .R1, i .R2, w .R3, w .R4, i .R5, i .R6, i .R7, i .R8, i .R9) iss'
  Pop $R0
  System::Call '${KELVANE}::FileCopyExW(w "$EXEDIR\data\", w "$EXEDIR\progress\", i ${FILECOPY_RECURSE}, k R0, p 0) i .r5 ?e'
  step:
    Pop $6  ; "callback1" for each step; after the last, the last-error value of ?e
    StrCmp $6 "callback1" 0 copied
    StrCmp $R2 ${FILECOPY_STEP_COPIED} 0 +2
      DetailPrint "Copied $R4"
    SendMessage $7 ${PBM_SETRANGE32} 0 $R9
    SendMessage $7 ${PBM_SETPOS} $R8 0
    Push ${FILECOPY_CONTINUE}  ; ${FILECOPY_CANCEL} stops the copy: $5 is then 0 and $6 1223
    System::Call $R0
    Goto step
  copied:
  System::Free $R0
  ; $5 is 1 and $6 0; $R6 files of $R7 were copied.

  ; Why a call returned 0: ?e pushes the thread's last-error value; pop it right after the call.
  ; The first copy again, without FILECOPY_OVERWRITE: $0 is 0 and $1 is 80 (a target exists).
  ; ?u unloads the DLL after this last call.
  System::Call '${KELVANE}::FileCopyW(w "$EXEDIR\data\*.txt", w "$EXEDIR\copied\*.bak", i 0) i .r0 ?eu'
  Pop $1

  FileWrite $9 "FileCopyW again $0 $1$\r$\n"
  FileWrite $9 "FileCopyExW $5 $6 $R6 $R7$\r$\n"
  FileWrite $9 "Policies $2 $3 $4$\r$\n"
  FileWrite $9 "end$\r$\n"
  FileClose $9
SectionEnd
