// SPDX-License-Identifier: MIT
{
  Corvasa.pas - the Corvasa library for Free Pascal and Delphi hosts.

  The 35 functions as the library exports them (cdecl, Double and LongInt,
  imported by name from Corvasa.dll or libcorvasa.so.1; define
  CORVASA_IMPORT_BY_ORDINAL to import them from Corvasa.dll by ordinal), and
  routines for the calling thread's floating-point environment.  For 32-bit
  and 64-bit Windows (Free Pascal and Delphi, Win32 and Win64: the program
  loads the Corvasa.dll of its own architecture) and for Linux with Free
  Pascal.  On x86-64 there is one calling convention, Microsoft's x64 one on
  Windows, and cdecl names it there.

  The library's documented results are those of 53-bit precision, rounding to
  nearest and every exception masked (x87 control word $27F).  Free Pascal and
  Delphi programs start at 64-bit precision with invalid operation, division
  by zero and overflow unmasked (x87 $1372, MXCSR $1900): there OptLN(-1)
  raises EInvalidOp and OptCot(0) EZeroDivide instead of returning NaN and
  +Inf.  Install the documented environment once per thread with
  CorvasaUseDefaultEnvironment, or around a few calls:

    Saved := CorvasaSaveEnvironment;
    try
      CorvasaSetEnvironment(53, crNearest, AllCorvasaExceptions);
      Y := OptLN(X);
    finally
      CorvasaRestoreEnvironment(Saved);
    end;

  On 32-bit x86 a Double result comes back on the x87 stack still in the
  Extended format.  Assign it to a Double variable before using it (not into
  an Extended expression), so that it is rounded once, as the library
  defines its results.  On x86-64 it comes back in XMM0, already rounded by
  the library; there Extended is Double in Free Pascal on Win64 and in
  Delphi Win64, and the x87 serves the library alone, but the library still
  follows its control word, which these routines set.
}
unit Corvasa;

{$IFDEF FPC}
  {$MODE DELPHI}
  {$ASMMODE INTEL}
{$ENDIF}

interface

const
{$IFDEF MSWINDOWS}
  CorvasaLibrary = 'Corvasa.dll';
{$ELSE}
  CorvasaLibrary = 'libcorvasa.so.1';
  {$IFDEF CORVASA_IMPORT_BY_ORDINAL}
    {$MESSAGE FATAL 'Corvasa: ordinals exist only in Corvasa.dll'}
  {$ENDIF}
{$ENDIF}

{ In ordinal order.  Pass-through: the math runtime's function of X. }
function OptArcCos(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 1 {$ELSE} name 'OptArcCos' {$ENDIF};
function OptArcCosH(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 2 {$ELSE} name 'OptArcCosH' {$ENDIF};
function OptArcCot(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 3 {$ELSE} name 'OptArcCot' {$ENDIF};
function OptArcCotH(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 4 {$ELSE} name 'OptArcCotH' {$ENDIF};
function OptArcCsc(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 5 {$ELSE} name 'OptArcCsc' {$ENDIF};
function OptArcCscH(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 6 {$ELSE} name 'OptArcCscH' {$ENDIF};
function OptArcSec(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 7 {$ELSE} name 'OptArcSec' {$ENDIF};
function OptArcSecH(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 8 {$ELSE} name 'OptArcSecH' {$ENDIF};
function OptArcSin(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 9 {$ELSE} name 'OptArcSin' {$ENDIF};
function OptArcSinH(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 10 {$ELSE} name 'OptArcSinH' {$ENDIF};
function OptArcTan(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 11 {$ELSE} name 'OptArcTan' {$ENDIF};
function OptArcTanH(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 12 {$ELSE} name 'OptArcTanH' {$ENDIF};
function OptCeil(X: Double): LongInt; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 13 {$ELSE} name 'OptCeil' {$ENDIF};
function OptCos(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 14 {$ELSE} name 'OptCos' {$ENDIF};
function OptCosH(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 15 {$ELSE} name 'OptCosH' {$ENDIF};
function OptCot(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 16 {$ELSE} name 'OptCot' {$ENDIF};
function OptCotH(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 17 {$ELSE} name 'OptCotH' {$ENDIF};
function OptCsc(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 18 {$ELSE} name 'OptCsc' {$ENDIF};
function OptCscH(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 19 {$ELSE} name 'OptCscH' {$ENDIF};
function OptExp(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 20 {$ELSE} name 'OptExp' {$ENDIF};
function OptFact(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 21 {$ELSE} name 'OptFact' {$ENDIF};
function OptFloor(X: Double): LongInt; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 22 {$ELSE} name 'OptFloor' {$ENDIF};
function OptLN(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 23 {$ELSE} name 'OptLN' {$ENDIF};
function OptLog10(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 24 {$ELSE} name 'OptLog10' {$ENDIF};
function OptMaxD(A, B: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 25 {$ELSE} name 'OptMaxD' {$ENDIF};
function OptMaxI(A, B: LongInt): LongInt; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 26 {$ELSE} name 'OptMaxI' {$ENDIF};
function OptMinD(A, B: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 27 {$ELSE} name 'OptMinD' {$ENDIF};
function OptMinI(A, B: LongInt): LongInt; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 28 {$ELSE} name 'OptMinI' {$ENDIF};
function OptPower(A, B: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 29 {$ELSE} name 'OptPower' {$ENDIF};
function OptSec(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 30 {$ELSE} name 'OptSec' {$ENDIF};
function OptSecH(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 31 {$ELSE} name 'OptSecH' {$ENDIF};
function OptSin(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 32 {$ELSE} name 'OptSin' {$ENDIF};
function OptSinH(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 33 {$ELSE} name 'OptSinH' {$ENDIF};
function OptTan(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 34 {$ELSE} name 'OptTan' {$ENDIF};
function OptTanH(X: Double): Double; cdecl; external CorvasaLibrary {$IFDEF CORVASA_IMPORT_BY_ORDINAL} index 35 {$ELSE} name 'OptTanH' {$ENDIF};

{ The calling thread's floating-point environment.  Rounding and masks are
  set in the x87 control word and in MXCSR (which the SSE code of a build on
  the platform's math library follows); precision exists only on the x87.
  The readers read the x87 control word, which the library follows. }
type
  { As numbered in the x87 and MXCSR rounding fields. }
  TCorvasaRounding = (crNearest, crDown, crUp, crZero);
  { As the x87 mask bits 0 to 5. }
  TCorvasaException = (ceInvalidOp, ceDenormal, ceZeroDivide, ceOverflow, ceUnderflow, cePrecision);
  TCorvasaExceptions = set of TCorvasaException;
  TCorvasaEnvironment = record
    X87ControlWord: Word;
    MXCSR: LongWord; { without its status flags; 0 without SSE }
  end;

const
  AllCorvasaExceptions = [Low(TCorvasaException)..High(TCorvasaException)];

{ The documented environment: x87 $27F, MXCSR $1F80 (which also clears
  flush-to-zero and denormals-are-zero). }
procedure CorvasaUseDefaultEnvironment;
{ Precision 24, 53 or 64 (anything else raises EArgumentOutOfRangeException
  and changes nothing); exceptions in Masked are masked, the others trap. }
procedure CorvasaSetEnvironment(Precision: Integer = 53; Rounding: TCorvasaRounding = crNearest;
  Masked: TCorvasaExceptions = AllCorvasaExceptions);
procedure CorvasaSetPrecision(Bits: Integer);
procedure CorvasaSetRounding(Rounding: TCorvasaRounding);
procedure CorvasaSetMaskedExceptions(Masked: TCorvasaExceptions);

{ 24, 53 or 64; 0 for the reserved precision setting. }
function CorvasaPrecision: Integer;
function CorvasaRounding: TCorvasaRounding;
function CorvasaMaskedExceptions: TCorvasaExceptions;

{ Every routine that installs settings clears the status flags of both
  units, as the RTL's Set8087CW does for the x87: a raised x87 flag whose
  exception is unmasked would trap at the next x87 instruction (an EInvalidOp
  out of nowhere after a masked block that computed a NaN), and Free Pascal
  names a trap after whatever flags are raised (a division by zero left from
  a masked block turns a later EInvalidOp into EZeroDivide). }
function CorvasaSaveEnvironment: TCorvasaEnvironment;
procedure CorvasaRestoreEnvironment(const Saved: TCorvasaEnvironment);

implementation

uses SysUtils;

{$IF DEFINED(CPUX86_64) OR DEFINED(CPUX64)}
  {$DEFINE CORVASA_X86_64}
  {$IFDEF MSWINDOWS}
    {$DEFINE CORVASA_WIN64}
  {$ENDIF}
{$IFEND}

const
  X87Settings = $0F3F; { rounding, precision, masks }
  X87Masks = $003F;
  MXCSRFlags = $003F;

{$IF DEFINED(CORVASA_WIN64)}
{ Whole assembler routines, since Delphi's 64-bit compiler takes no asm
  statement among Pascal ones.  They leave RSP alone, so that an exception
  (the trap fldcw delivers) passes through them without unwind data of their
  own; their scratch memory is the home space the caller keeps for the first
  argument, which arrives in RCX. }
const
  Scratch = 8;

function X87ControlWord: Word; {$IFDEF FPC} assembler; nostackframe; {$ENDIF}
asm
{$IFNDEF FPC}
  .NOFRAME
{$ENDIF}
  fnstcw word ptr [rsp + Scratch]
  movzx eax, word ptr [rsp + Scratch]
end;

{ A trap already pending is delivered first, where it belongs; then the
  flags are cleared, as Set8087CW does. }
procedure InstallX87(Value: Word); {$IFDEF FPC} assembler; nostackframe; {$ENDIF}
asm
{$IFNDEF FPC}
  .NOFRAME
{$ENDIF}
  mov word ptr [rsp + Scratch], cx
  fwait
  fnclex
  fldcw word ptr [rsp + Scratch]
end;

function ReadMXCSR: LongWord; {$IFDEF FPC} assembler; nostackframe; {$ENDIF}
asm
{$IFNDEF FPC}
  .NOFRAME
{$ENDIF}
  stmxcsr dword ptr [rsp + Scratch]
  mov eax, dword ptr [rsp + Scratch]
end;

procedure LoadMXCSR(Value: LongWord); {$IFDEF FPC} assembler; nostackframe; {$ENDIF}
asm
{$IFNDEF FPC}
  .NOFRAME
{$ENDIF}
  mov dword ptr [rsp + Scratch], ecx
  ldmxcsr dword ptr [rsp + Scratch]
end;

{$ELSE}
function X87ControlWord: Word;
var
  CW: Word;
begin
  asm
    fnstcw [CW]
  end;
  Result := CW;
end;

{ A trap already pending is delivered first, where it belongs; then the
  flags are cleared, as Set8087CW does. }
procedure InstallX87(Value: Word);
var
  CW: Word; { an asm operand must be in memory }
begin
  CW := Value;
  asm
    fwait
    fnclex
    fldcw [CW]
  end;
end;

function ReadMXCSR: LongWord;
var
  V: LongWord;
begin
  asm
    stmxcsr [V]
  end;
  Result := V;
end;

procedure LoadMXCSR(Value: LongWord);
var
  V: LongWord;
begin
  V := Value;
  asm
    ldmxcsr [V]
  end;
end;
{$IFEND}

function HasMXCSR: Boolean;
begin
{$IF DEFINED(CORVASA_X86_64)}
  Result := True;
{$ELSEIF DEFINED(FPC)}
  Result := has_sse_support;
{$ELSE}
  Result := True; { Delphi on 32-bit Windows, which has required SSE2 since Windows 8 }
{$IFEND}
end;

{ Installs the MXCSR control bits of Settings, with its flags cleared. }
procedure InstallMXCSR(Settings: LongWord);
begin
  LoadMXCSR(Settings and not MXCSRFlags);
end;

{ Replaces the x87 bits Fields by those of Values, and the rounding and mask
  bits among them in MXCSR, where rounding sits at bit 13 and masks at 7. }
procedure ReplaceSettings(Fields, Values: Word);
var
  MXFields, MXValues: LongWord;
begin
  MXFields := (LongWord(Fields and $0C00) shl 3) or (LongWord(Fields and X87Masks) shl 7);
  MXValues := (LongWord(Values and $0C00) shl 3) or (LongWord(Values and X87Masks) shl 7);
  InstallX87((X87ControlWord and not Fields) or (Values and Fields));
  if (MXFields <> 0) and HasMXCSR then
    InstallMXCSR((ReadMXCSR and not MXFields) or (MXValues and MXFields));
end;

function PrecisionField(Bits: Integer): Word;
begin
  case Bits of
    24: Result := $0000;
    53: Result := $0200;
    64: Result := $0300;
  else
    raise EArgumentOutOfRangeException.CreateFmt('Corvasa: precision %d is not 24, 53 or 64', [Bits]);
  end;
end;

function MaskBits(Masked: TCorvasaExceptions): Word;
var
  E: TCorvasaException;
begin
  Result := 0;
  for E := Low(TCorvasaException) to High(TCorvasaException) do
    if E in Masked then
      Result := Result or (1 shl Ord(E));
end;

procedure CorvasaUseDefaultEnvironment;
begin
  InstallX87($027F);
  if HasMXCSR then
    InstallMXCSR($1F80);
end;

procedure CorvasaSetEnvironment(Precision: Integer; Rounding: TCorvasaRounding; Masked: TCorvasaExceptions);
begin
  ReplaceSettings(X87Settings, (Ord(Rounding) shl 10) or PrecisionField(Precision) or MaskBits(Masked));
end;

procedure CorvasaSetPrecision(Bits: Integer);
begin
  ReplaceSettings($0300, PrecisionField(Bits));
end;

procedure CorvasaSetRounding(Rounding: TCorvasaRounding);
begin
  ReplaceSettings($0C00, Ord(Rounding) shl 10);
end;

procedure CorvasaSetMaskedExceptions(Masked: TCorvasaExceptions);
begin
  ReplaceSettings(X87Masks, MaskBits(Masked));
end;

function CorvasaPrecision: Integer;
begin
  case (X87ControlWord shr 8) and 3 of
    0: Result := 24;
    2: Result := 53;
    3: Result := 64;
  else
    Result := 0;
  end;
end;

function CorvasaRounding: TCorvasaRounding;
begin
  Result := TCorvasaRounding((X87ControlWord shr 10) and 3);
end;

function CorvasaMaskedExceptions: TCorvasaExceptions;
var
  E: TCorvasaException;
  CW: Word;
begin
  CW := X87ControlWord;
  Result := [];
  for E := Low(TCorvasaException) to High(TCorvasaException) do
    if CW and (1 shl Ord(E)) <> 0 then
      Include(Result, E);
end;

function CorvasaSaveEnvironment: TCorvasaEnvironment;
begin
  Result.X87ControlWord := X87ControlWord;
  if HasMXCSR then
    Result.MXCSR := ReadMXCSR and not MXCSRFlags
  else
    Result.MXCSR := 0;
end;

procedure CorvasaRestoreEnvironment(const Saved: TCorvasaEnvironment);
begin
  InstallX87(Saved.X87ControlWord);
  if HasMXCSR then
    InstallMXCSR(Saved.MXCSR);
end;

end.
