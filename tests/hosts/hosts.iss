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

procedure Note(Line: String);
begin
  SaveStringToFile(ExpandConstant('{src}\results.txt'), Line + #13#10, True);
end;

procedure CurStepChanged(CurStep: TSetupStep);
var
  Friday: TSystemTime;
  Data: String;
begin
  if CurStep <> ssPostInstall then Exit;
  Data := ExpandConstant('{src}\data\');
  Note('FileCopyW rename ' + IntToStr(KvFileCopyW(Data + 'src\*.txt', Data + 'bak\*.bak', 0)));
  Note('FileCopyW again ' + IntToStr(KvFileCopyW(Data + 'src\*.txt', Data + 'bak\*.bak', 0)));
  Note('FileCopyW recurse ' + IntToStr(KvFileCopyW(Data + 'src\', Data + 'tree\', FILECOPY_RECURSE)));
  Note('FileCopyW move ' + IntToStr(KvFileCopyW(Data + 'tree\', Data + 'moved\', FILECOPY_MOVE or FILECOPY_RECURSE)));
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
