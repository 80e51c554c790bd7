; hosts.iss -- the Inno Setup lines of docs/hosts.md in a silent setup that writes down what they returned
; Build:  ISCC.exe /Q hosts.iss   (dist\win32\Kelvane.dll beside the script)
; Run:    hosts-setup.exe /VERYSILENT /SUPPRESSMSGBOXES   (works in data\ beside it, writes results.txt)
[Setup]
AppName=Kelvane host declarations
AppVersion=1.0
DefaultDirName={src}\installed
OutputDir=.
OutputBaseFilename=hosts-setup
Uninstallable=no
PrivilegesRequired=lowest
DisableDirPage=yes
DisableReadyPage=yes
CreateAppDir=no

[Files]
Source: "dist\win32\Kelvane.dll"; Flags: dontcopy

[Code]
const
  FILECOPY_MOVE = 1;
  FILECOPY_OVERWRITE = 2;
  FILECOPY_RECURSE = 4;
  FILECOPY_SKIP_EXISTING = 8;
  FILECOPY_IF_NEWER = 16;
  FILECOPY_ALL_OR_NOTHING = 32;

type
  TSystemTime = record
    Year, Month, DayOfWeek, Day, Hour, Minute, Second, Milliseconds: Word;
  end;

function KvFileCopyW(Source, Target: String; Flags: Cardinal): Integer;
external 'FileCopyW@files:Kelvane.dll stdcall setuponly';

function KvEncodeW(Output, Text: String; Length, FirstKey, SecondKey: Cardinal): Integer;
external 'EncodeW@files:Kelvane.dll stdcall setuponly';

{ The 8-bit Encode, for the codes already issued: the text in the installer's code page }
function KvEncode(Output, Text: AnsiString; Length, FirstKey, SecondKey: Cardinal): Integer;
external 'Encode@files:Kelvane.dll stdcall setuponly';

{ The time as a record of eight Word fields, passed by reference }
function KvEncodeDateTimeStr(Output: AnsiString; FirstKey, SecondKey: Cardinal; var Time: TSystemTime): Integer;
external 'EncodeDateTimeStr@files:Kelvane.dll stdcall setuponly';

{ The same export with a null time: the current UTC time }
function KvEncodeNow(Output: AnsiString; FirstKey, SecondKey: Cardinal; NoTime: Longint): Integer;
external 'EncodeDateTimeStr@files:Kelvane.dll stdcall setuponly';

function KvWriteCLSID(Output: AnsiString; First, Second, Third, Fourth: Cardinal): Integer;
external 'WriteCLSID@files:Kelvane.dll stdcall setuponly';

function MakeCode(Text: String; Length: Cardinal): String;
var
  Code: String;
begin
  SetLength(Code, Length + 1);                                 { the code and the NUL }
  SetLength(Code, KvEncodeW(Code, Text, Length, 1234, 5678));  { cut after the call: 0 on failure }
  Result := Code;
end;

function IssuedCode(Text: AnsiString; Length: Cardinal): AnsiString;
var
  Code: AnsiString;
begin
  SetLength(Code, Length + 1);
  SetLength(Code, KvEncode(Code, Text, Length, 1234, 5678));
  Result := Code;
end;

function TimeCode(var Time: TSystemTime): AnsiString;
var
  Code: AnsiString;
begin
  SetLength(Code, 33);
  SetLength(Code, KvEncodeDateTimeStr(Code, 1234, 5678, Time));
  Result := Code;
end;

function NowCode(): AnsiString;
var
  Code: AnsiString;
begin
  SetLength(Code, 33);
  SetLength(Code, KvEncodeNow(Code, 1234, 5678, 0));           { 0: the current UTC time }
  Result := Code;
end;

function ClassId(First, Second, Third, Fourth: Cardinal): AnsiString;
var
  Text: AnsiString;
begin
  SetLength(Text, 39);
  SetLength(Text, KvWriteCLSID(Text, First, Second, Third, Fourth));
  Result := Text;
end;

procedure DeinitializeSetup();
begin
  UnloadDLL(ExpandConstant('{tmp}\Kelvane.dll'));
end;

const
  FILECOPY_STEP_COPIED = 1;
  FILECOPY_CONTINUE = 0;
  FILECOPY_CANCEL = 1;

type
  TMsg = record
    Window: HWND; Message: Cardinal; WParam, LParam: Longint; Time: Cardinal; X, Y: Longint;
  end;

function KvFileCopyExW(Source, Target: String; Flags: Cardinal; Progress, Context: Longword): Integer;
external 'FileCopyExW@files:Kelvane.dll stdcall setuponly';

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
  if Step = FILECOPY_STEP_COPIED then
    WizardForm.FilenameLabel.Caption := TextAt(Target);
  HandleMessages();
  if CopyCancelled then Result := FILECOPY_CANCEL else Result := FILECOPY_CONTINUE;
end;

{ Copies with the wizard's gauge and Cancel button; returns FileCopyExW's result, and in Reason
  its reason (1223 when cancelled): DLLGetLastError() read right after the call }
function CopyWithProgress(Source, Target: String; Flags: Cardinal; var Reason: Cardinal): Integer;
begin
  CopyCancelled := False;
  WizardForm.CancelButton.Enabled := True;
  WizardForm.CancelButton.OnClick := @CancelCopy;
  Result := KvFileCopyExW(Source, Target, Flags, CreateCallback(@CopyStep), 0);
  Reason := DLLGetLastError();
  WizardForm.CancelButton.Enabled := False;
end;

{ Installer policies, one call each; every result is 1 when the call ran to its end }
function InstallPolicies(Source, Target: String): String;
begin
  { Lay down defaults: the files the user already has are kept as they are. }
  Result := IntToStr(KvFileCopyW(Source, Target, FILECOPY_SKIP_EXISTING));
  { Upgrade only older files: a target is replaced only when its source was written later. }
  Result := Result + ' ' + IntToStr(KvFileCopyW(Source, Target, FILECOPY_IF_NEWER or FILECOPY_RECURSE));
  { Replace the whole set or nothing: a failure undoes every change the call made. }
  Result := Result + ' ' + IntToStr(KvFileCopyW(Source, Target,
    FILECOPY_ALL_OR_NOTHING or FILECOPY_OVERWRITE or FILECOPY_RECURSE));
end;

procedure Note(Line: String);
begin
  SaveStringToFile(ExpandConstant('{src}\results.txt'), Line + #13#10, True);
end;

procedure CurStepChanged(CurStep: TSetupStep);
var
  Friday: TSystemTime;
  Data: String;
  Copied: Integer;
  Reason: Cardinal;
begin
  if CurStep <> ssPostInstall then Exit;
  Data := ExpandConstant('{src}\data\');
  Note('FileCopyW rename ' + IntToStr(KvFileCopyW(Data + 'src\*.txt', Data + 'bak\*.bak', 0)));
  Copied := KvFileCopyW(Data + 'src\*.txt', Data + 'bak\*.bak', 0);
  Reason := DLLGetLastError();
  Note('FileCopyW again ' + IntToStr(Copied) + ' ' + IntToStr(Reason));
  Copied := CopyWithProgress(Data + 'src\', Data + 'progress\', FILECOPY_RECURSE, Reason);
  Note('FileCopyExW ' + IntToStr(Copied) + ' ' + IntToStr(Reason) + ' ' + WizardForm.FilenameLabel.Caption);
  Note('FileCopyW recurse ' + IntToStr(KvFileCopyW(Data + 'src\', Data + 'tree\', FILECOPY_RECURSE)));
  Note('FileCopyW move ' + IntToStr(KvFileCopyW(Data + 'tree\', Data + 'moved\', FILECOPY_MOVE or FILECOPY_RECURSE)));
  Note('Policies ' + InstallPolicies(Data + 'src\', Data + 'policies\'));
  Note('EncodeW ' + MakeCode('Jane Example', 16));
  Note('EncodeW refused [' + MakeCode('', 16) + ']');
  Note('Encode ' + IssuedCode('Jane Example', 16));
  Friday.Year := 2026; Friday.Month := 12; Friday.DayOfWeek := 5; Friday.Day := 18;
  Friday.Hour := 11; Friday.Minute := 21; Friday.Second := 35; Friday.Milliseconds := 250;
  Note('EncodeDateTimeStr ' + TimeCode(Friday));
  Note('EncodeDateTimeStr now ' + NowCode());
  Note('WriteCLSID ' + ClassId($00020906, 0, $C0000000, $46));
  Note('end');
end;
