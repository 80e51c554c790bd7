; kelvane-demo.iss -- a small Inno Setup installer that calls Kelvane.dll from its [Code] section
;
; Build:  ISCC.exe /Q kelvane-demo.iss   (makes kelvane-demo.exe from ..\dist\win32\Kelvane.dll;
;         /DKELVANE_DLL=C:\path\to\Kelvane.dll takes another)
; Run:    demo/make-tree DIR, then DIR\kelvane-demo.exe   (/VERYSILENT /SUPPRESSMSGBOXES runs it
;         silently; it writes kelvane-demo.txt beside itself, demo/expected-output.txt holds what it writes)
;
; The DLL goes into Setup as a [Files] entry marked dontcopy; the "files:" prefix
; of each external declaration extracts it into {tmp} on the first call. The
; wide entries FileCopyW and EncodeW take String texts (UTF-16), which carry
; names of every script; the outputs of the others are AnsiString. An output is
; a buffer made with SetLength and cut after the call to the length the export
; returned. Inno Setup has a FileCopy of its own, so the exports are declared
; under the prefix Kv. DLLGetLastError() right after a FileCopy call is its reason:
; 0 with the result 1, the code of the cause with 0. The copy of demo-tree (10,000
; files, made beside the installer by demo/make-tree) drives the wizard's progress
; gauge through a callback made by CreateCallback, and its Cancel button stops it.

#ifndef KELVANE_DLL
  #define KELVANE_DLL "..\dist\win32\Kelvane.dll"
#endif

[Setup]
AppName=Kelvane demo
AppVersion=1.0
DefaultDirName={src}\installed
CreateAppDir=no
OutputDir=.
OutputBaseFilename=kelvane-demo
Uninstallable=no
PrivilegesRequired=lowest

[Files]
Source: "{#KELVANE_DLL}"; DestName: "Kelvane.dll"; Flags: dontcopy
Source: "payload\*"; DestDir: "{tmp}\payload"; Flags: recursesubdirs createallsubdirs

[Code]
type
  TSystemTime = record
    Year, Month, DayOfWeek, Day, Hour, Minute, Second, Milliseconds: Word;
  end;

function KvFileCopyW(Source, Target: String; Flags: Cardinal): Integer;
external 'FileCopyW@files:Kelvane.dll stdcall setuponly';
function KvEncodeW(Output, Text: String; Length, FirstKey, SecondKey: Cardinal): Integer;
external 'EncodeW@files:Kelvane.dll stdcall setuponly';
function KvEncodeDateTimeStr(Output: AnsiString; FirstKey, SecondKey: Cardinal; var Time: TSystemTime): Integer;
external 'EncodeDateTimeStr@files:Kelvane.dll stdcall setuponly';
function KvEncodeNow(Output: AnsiString; FirstKey, SecondKey: Cardinal; NoTime: Longint): Integer;
external 'EncodeDateTimeStr@files:Kelvane.dll stdcall setuponly';
function KvWriteCLSID(Output: AnsiString; First, Second, Third, Fourth: Cardinal): Integer;
external 'WriteCLSID@files:Kelvane.dll stdcall setuponly';
procedure KvVersionMarker();
external '____Version_1_0____@files:Kelvane.dll stdcall setuponly';
procedure KvLibraryMarker();
external '____Kelvane_Setup_Library____@files:Kelvane.dll stdcall setuponly';
function KvFileCopyExW(Source, Target: String; Flags: Cardinal; Progress, Context: Longword): Integer;
external 'FileCopyExW@files:Kelvane.dll stdcall setuponly';

const
  FILECOPY_STEP_COPIED = 1;
  FILECOPY_CONTINUE = 0;
  FILECOPY_CANCEL = 1;
  BM_CLICK = $00F5;

type
  TMsg = record
    Window: HWND; Message: Cardinal; WParam, LParam: Longint; Time: Cardinal; X, Y: Longint;
  end;

{ A text the callback hears by its address, copied into a String }
function lstrcpynW(Output: String; Text: Longword; Size: Integer): Longword;
external 'lstrcpynW@kernel32.dll stdcall';
function PeekMessage(var Msg: TMsg; Window: HWND; First, Last, Remove: Cardinal): BOOL;
external 'PeekMessageW@user32.dll stdcall';
function TranslateMessage(const Msg: TMsg): BOOL;
external 'TranslateMessage@user32.dll stdcall';
function DispatchMessage(const Msg: TMsg): Longint;
external 'DispatchMessageW@user32.dll stdcall';

var
  CopyCancelled: Boolean;
  ClickCancelAt, LastFilesDone, LastFilesTotal, LastKiBDone, LastKiBTotal: Cardinal;

procedure Note(Line: String);
begin
  SaveStringToFile(ExpandConstant('{src}\kelvane-demo.txt'), Line + #13#10, True);
end;

procedure NoteClassId(First, Second, Third, Fourth: Cardinal);
var
  Text: AnsiString;
  Written: Integer;
begin
  SetLength(Text, 39);                               { 38 characters and the NUL }
  Written := KvWriteCLSID(Text, First, Second, Third, Fourth);
  SetLength(Text, Written);
  Note('WriteCLSID ' + IntToStr(Written) + ' ' + Text);
end;

procedure NoteCode(Text: String; FirstKey, SecondKey: Cardinal);
var
  Code: String;
  Written: Integer;
begin
  SetLength(Code, 17);                               { 16 characters and the NUL }
  Written := KvEncodeW(Code, Text, 16, FirstKey, SecondKey);
  SetLength(Code, Written);                          { 0, and an empty code, when refused }
  if Written = 0 then Code := '[]';
  Note('Encode 16 ' + IntToStr(FirstKey) + ' ' + IntToStr(SecondKey) + ' ' + Text + ' ' + IntToStr(Written) + ' ' + Code);
end;

{ Each line says the result and the reason, read right after the call. }
procedure NoteCopy(What, Source, Target: String; Flags: Cardinal);
var
  Copied: Integer;
begin
  Copied := KvFileCopyW(Source, Target, Flags);
  Note('FileCopy ' + What + ': ' + IntToStr(Copied) + ' ' + IntToStr(DLLGetLastError()));
end;

function TextAt(Address: Longword): String;
var
  Text: String;
begin
  SetLength(Text, 1024);
  lstrcpynW(Text, Address, 1024);
  Result := Copy(Text, 1, Pos(#0, Text) - 1);
end;

{ Lets the wizard paint and its Cancel button be clicked while the copy runs }
procedure HandleMessages();
var
  Msg: TMsg;
begin
  while PeekMessage(Msg, 0, 0, 0, 1) do begin     { 1: PM_REMOVE }
    TranslateMessage(Msg);
    DispatchMessage(Msg);
  end;
end;

procedure CancelCopy(Sender: TObject);
begin
  CopyCancelled := True;
end;

{ Called at each step; every argument is 32 bits wide, the texts come as addresses }
function CopyStep(Context, Step, Source, Target, SizeKiB, FilesDone, FilesTotal, KiBDone, KiBTotal: Longword): Integer;
begin
  if KiBTotal > 0 then begin
    WizardForm.ProgressGauge.Max := KiBTotal;
    WizardForm.ProgressGauge.Position := KiBDone;
  end;
  if Step = FILECOPY_STEP_COPIED then begin
    WizardForm.FilenameLabel.Caption := TextAt(Target);
    { The demonstration of a cancel: a click on Cancel, as the user would make it }
    if FilesDone = ClickCancelAt then
      PostMessage(WizardForm.CancelButton.Handle, BM_CLICK, 0, 0);
  end;
  LastFilesDone := FilesDone; LastFilesTotal := FilesTotal; LastKiBDone := KiBDone; LastKiBTotal := KiBTotal;
  HandleMessages();
  if CopyCancelled then Result := FILECOPY_CANCEL else Result := FILECOPY_CONTINUE;
end;

{ Copies Source to Target recursively with the gauge and the Cancel button; ClickAt is the
  copied file at which the demo clicks Cancel itself (0: never). }
procedure NoteCopyWithProgress(What, Source, Target: String; ClickAt: Cardinal);
var
  Copied: Integer;
  Reason: Cardinal;
  Click: TNotifyEvent;
begin
  CopyCancelled := False;
  ClickCancelAt := ClickAt;
  LastFilesDone := 0; LastFilesTotal := 0; LastKiBDone := 0; LastKiBTotal := 0;
  WizardForm.StatusLabel.Caption := 'Copying ' + Source;
  Click := WizardForm.CancelButton.OnClick;
  WizardForm.CancelButton.OnClick := @CancelCopy;
  WizardForm.CancelButton.Enabled := True;
  Copied := KvFileCopyExW(Source, Target, 4, CreateCallback(@CopyStep), 0);
  Reason := DLLGetLastError();
  WizardForm.CancelButton.Enabled := False;
  WizardForm.CancelButton.OnClick := Click;
  if ClickAt = 0 then
    Note('FileCopyEx ' + What + ': ' + IntToStr(Copied) + ' ' + IntToStr(Reason) + ', ' + IntToStr(LastFilesDone) +
      ' of ' + IntToStr(LastFilesTotal) + ' files, ' + IntToStr(LastKiBDone) + ' of ' + IntToStr(LastKiBTotal) + ' KiB')
  else
    Note('FileCopyEx ' + What + ', cancelled at file ' + IntToStr(ClickAt) + ': ' + IntToStr(Copied) + ' ' +
      IntToStr(Reason) + ', ' + IntToStr(LastFilesDone) + ' of ' + IntToStr(LastFilesTotal) + ' files');
end;

procedure CurStepChanged(CurStep: TSetupStep);
var
  Given: TSystemTime;
  Code: AnsiString;
  App: String;
begin
  if CurStep <> ssPostInstall then Exit;
  DeleteFile(ExpandConstant('{src}\kelvane-demo.txt'));

  { Class identifiers: four 32-bit numbers in, 38 characters out. }
  NoteClassId($00020906, 0, $C0000000, $46);
  NoteClassId(1, 2, 3, 4);

  { Keyed codes: a text and two keys (each below 1,000,000) in; a key of 1,000,000 is refused.
    EncodeW's code of an ASCII text is Encode's. }
  NoteCode('Kelvane', 123456, 654321);
  NoteCode('user@example.org', 999999, 999999);
  NoteCode('Kelvane', 1000000, 1);

  { A timestamp code of a given SYSTEMTIME, a record of eight Word fields passed by reference. }
  Given.Year := 2026; Given.Month := 12; Given.DayOfWeek := 5; Given.Day := 18;
  Given.Hour := 11; Given.Minute := 20; Given.Second := 33; Given.Milliseconds := 457;
  SetLength(Code, 33);
  SetLength(Code, KvEncodeDateTimeStr(Code, 123456, 654321, Given));
  Note('EncodeDateTimeStr 123456 654321 2026-12-18T11:20:33.457 ' + IntToStr(Length(Code)) + ' ' + Code);
  { A null time stands for the current UTC time. }
  SetLength(Code, 33);
  SetLength(Code, KvEncodeNow(Code, 123456, 654321, 0));
  { Its code changes from run to run, so it goes to the log only. }
  Log('EncodeDateTimeStr now: ' + Code);
  Note('EncodeDateTimeStr 123456 654321 now ' + IntToStr(Length(Code)));

  { Files: lay down a small tree from the payload that Setup extracted into the temporary folder. }
  App := ExpandConstant('{src}\installed');
  CreateDir(App);
  { A recursive copy (FILECOPY_RECURSE = 4): a source ending in "\" takes every file,
    a target ending in "\" keeps every name; the directory structure comes along. }
  NoteCopy('payload to staging, recursive copy', ExpandConstant('{tmp}\payload\'), App + '\staging\', 4);
  { A recursive move (FILECOPY_MOVE + FILECOPY_RECURSE = 5) of a whole directory: one rename. }
  NoteCopy('staging to app, recursive move', App + '\staging\', App + '\app\', 5);
  { A rename by pattern: every .ini, copied into backup with the extension .bak. }
  NoteCopy('*.ini to backup\*.bak', App + '\app\*.ini', App + '\backup\*.bak', 0);
  { The same again fails: the target exists and FILECOPY_OVERWRITE (2) is not given. }
  NoteCopy('*.ini to backup\*.bak again', App + '\app\*.ini', App + '\backup\*.bak', 0);

  { Progress: every file of demo-tree, then a copy that the demo cancels at the 100th file: the
    call returns 0, the reason is 1223, and exactly the 100 files it heard are in the target. }
  NoteCopyWithProgress('demo-tree to data', ExpandConstant('{src}\demo-tree\'), App + '\data\', 0);
  NoteCopyWithProgress('demo-tree to partial', ExpandConstant('{src}\demo-tree\'), App + '\partial\', 100);

  { The marker exports take nothing and return nothing; a missing one raises an exception. }
  try
    KvVersionMarker();
  except
    Note('marker ____Version_1_0____ not found');
  end;
  try
    KvLibraryMarker();
  except
    Note('marker ____Kelvane_Setup_Library____ not found');
  end;

  NoteClassId($FFFFFFFF, $FFFFFFFF, $FFFFFFFF, $FFFFFFFF);
end;

procedure DeinitializeSetup();
begin
  { Releases the DLL, so that Setup can remove its temporary folder when it ends. }
  UnloadDLL(ExpandConstant('{tmp}\Kelvane.dll'));
end;
