// SPDX-License-Identifier: MIT
{
  A Free Pascal host of Corvasa through the Corvasa unit: the environment it
  starts in, values in the documented environment and in others, the
  environment after every function, unmasked exceptions as Pascal exceptions,
  and a restore that leaves no trap behind.  Exits with 1 if a check fails.
}
program CorvasaHost;

{$MODE DELPHI}

uses
  SysUtils, Math, Corvasa;

type
  TD1 = function(X: Double): Double; cdecl;
  TD2 = function(A, B: Double): Double; cdecl;
  TI1 = function(X: Double): LongInt; cdecl;
  TI2 = function(A, B: LongInt): LongInt; cdecl;

const
  D1: array[0..27] of TD1 = (OptArcCos, OptArcCosH, OptArcCot, OptArcCotH, OptArcCsc, OptArcCscH, OptArcSec,
    OptArcSecH, OptArcSin, OptArcSinH, OptArcTan, OptArcTanH, OptCos, OptCosH, OptCot, OptCotH, OptCsc, OptCscH,
    OptExp, OptFact, OptLN, OptLog10, OptSec, OptSecH, OptSin, OptSinH, OptTan, OptTanH);
  D2: array[0..2] of TD2 = (OptMaxD, OptMinD, OptPower);
  I1: array[0..1] of TI1 = (OptCeil, OptFloor);
  I2: array[0..1] of TI2 = (OptMaxI, OptMinI);
  Probes: array[0..9] of Double = (0, -0.0, 0.5, -2.5, 3, 171, 1e300, -1e9, 5e-324, 1e-300);

var
  Failures: Integer = 0;
  StartUp: TCorvasaEnvironment;

procedure Check(Ok: Boolean; const What: string);
begin
  if not Ok then
  begin
    Inc(Failures);
    WriteLn('FAIL ', What);
  end;
end;

function Bits(X: Double): UInt64;
begin
  Move(X, Result, SizeOf(Result));
end;

function Hex(W: LongWord): string;
begin
  Result := '$' + IntToHex(W, 4);
end;

function Describe(const E: TCorvasaEnvironment): string;
begin
  Result := 'x87 ' + Hex(E.X87ControlWord) + ', MXCSR ' + Hex(E.MXCSR);
end;

function Same(const A, B: TCorvasaEnvironment): Boolean;
begin
  Result := (A.X87ControlWord = B.X87ControlWord) and (A.MXCSR = B.MXCSR);
end;

function Show(X: Double): string;
begin
  Result := FloatToStrF(X, ffGeneral, 17, 0);
end;

procedure CheckDouble(const Call: string; Got: Double; Want: UInt64);
begin
  WriteLn('  ', Call: 24, ' = ', Show(Got));
  Check(Bits(Got) = Want, Call + ' = ' + Show(Got) + ', bits ' + IntToHex(Bits(Got), 16) + ', expected ' +
    IntToHex(Want, 16));
end;

procedure CheckInt(const Call: string; Got, Want: LongInt);
begin
  WriteLn('  ', Call: 24, ' = ', Got);
  Check(Got = Want, Format('%s = %d, expected %d', [Call, Got, Want]));
end;

procedure TestStartUp;
begin
  WriteLn('start-up: ', Describe(StartUp), ', ', CorvasaPrecision, '-bit precision');
  Check((StartUp.X87ControlWord = $1372) and (StartUp.MXCSR = $1900), 'start-up ' + Describe(StartUp));
end;

procedure TestDefaultValues;
var
  E: TCorvasaEnvironment;
begin
  CorvasaUseDefaultEnvironment;
  E := CorvasaSaveEnvironment;
  WriteLn('CorvasaUseDefaultEnvironment: ', Describe(E));
  Check((E.X87ControlWord = $027F) and (E.MXCSR = $1F80), 'default ' + Describe(E));
  Check((CorvasaPrecision = 53) and (CorvasaRounding = crNearest) and (CorvasaMaskedExceptions = AllCorvasaExceptions),
    'the default environment reads back otherwise');
  CheckDouble('OptArcSec(2)', OptArcSec(2), Bits(OptArcCos(0.5)));
  CheckDouble('OptFact(25)', OptFact(25), $4529A940C33F6120);
  CheckDouble('OptFact(2.5)', OptFact(2.5), Bits(3.75));
  CheckDouble('OptFact(171)', OptFact(171), Bits(Infinity));
  CheckDouble('OptArcSinH(-1e9)', OptArcSinH(-1e9), Bits(NegInfinity));
  CheckDouble('OptArcCot(-0.0)', OptArcCot(-0.0), Bits(OptArcTan(NegInfinity)));
  CheckDouble('OptCot(0)', OptCot(0), Bits(Infinity));
  CheckDouble('OptMinD(NaN, 3)', OptMinD(NaN, 3), Bits(3.0));
  Check(IsNan(OptLN(-1)), 'OptLN(-1) is not NaN');
  CheckInt('OptFloor(-2.5)', OptFloor(-2.5), -3);
  CheckInt('OptCeil(2147483647.5)', OptCeil(2147483647.5), Low(LongInt));
  CheckInt('OptMinI(Low, High)', OptMinI(Low(LongInt), High(LongInt)), Low(LongInt));
  CheckInt('OptMaxI(Low, High)', OptMaxI(Low(LongInt), High(LongInt)), High(LongInt));
end;

procedure TestOtherEnvironments;
var
  X: Double;
begin
  CorvasaSetEnvironment(64);
  WriteLn('64-bit precision:');
  CheckDouble('OptFact(25)', OptFact(25), $4529A940C33F6121);
  X := OptArcSinH(-1e9); { the cancellation sets in beyond -2^31 at this precision }
  WriteLn('  ', 'OptArcSinH(-1e9)': 24, ' = ', Show(X));
  Check(not IsInfinite(X) and (X < -21), 'OptArcSinH(-1e9) at 64-bit precision = ' + Show(X));
  CorvasaSetEnvironment(53, crUp);
  WriteLn('53-bit precision, rounding upward:');
  CheckInt('OptFloor(2.5)', OptFloor(2.5), 2);
  Check(CorvasaRounding = crUp, 'OptFloor changed the rounding direction');
  CorvasaSetEnvironment(24);
  WriteLn('24-bit precision:');
  { 1/3 rounded to 24 bits is the single 1/3; OptArcCot hands it to atan. }
  CheckDouble('OptArcCot(3)', OptArcCot(3), Bits(OptArcTan(Single(1 / 3))));
  CorvasaUseDefaultEnvironment;
end;

{ In every precision and direction each function, on every probe, leaves the
  environment as it was. }
procedure TestEnvironmentAfterCalls;
const
  Precisions: array[0..1] of Integer = (53, 64);
var
  P, F, I, J: Integer;
  R: TCorvasaRounding;
  Before, After: TCorvasaEnvironment;
  Sink: Double;
begin
  for P := Low(Precisions) to High(Precisions) do
    for R := Low(TCorvasaRounding) to High(TCorvasaRounding) do
    begin
      CorvasaSetEnvironment(Precisions[P], R);
      Before := CorvasaSaveEnvironment;
      for I := Low(Probes) to High(Probes) do
      begin
        for F := Low(D1) to High(D1) do
          Sink := D1[F](Probes[I]);
        for F := Low(I1) to High(I1) do
          Sink := I1[F](Probes[I]);
        for J := Low(Probes) to High(Probes) do
          for F := Low(D2) to High(D2) do
            Sink := D2[F](Probes[I], Probes[J]);
        for F := Low(I2) to High(I2) do
          Sink := I2[F](Trunc(Min(Max(Probes[I], -2147483648.0), 2147483647.0)), -7);
      end;
      After := CorvasaSaveEnvironment;
      Check(Same(Before, After), Format('%d-bit, rounding %d: %s after the calls, %s before',
        [Precisions[P], Ord(R), Describe(After), Describe(Before)]));
    end;
  WriteLn('the environment after 35 functions on ', Length(Probes), ' probes in 8 environments: unchanged');
  if Sink = 0 then ;
  CorvasaUseDefaultEnvironment;
end;

{ The exception a call raises in Free Pascal's own environment (which
  unmasks invalid operation, division by zero and overflow). }
function Raised(F: TD1; X: Double): string;
var
  Y: Double;
begin
  CorvasaRestoreEnvironment(StartUp);
  try
    Y := F(X);
    Result := 'nothing, the result ' + Show(Y);
  except
    on E: Exception do
      Result := E.ClassName;
  end;
  CorvasaUseDefaultEnvironment;
end;

procedure TestTraps;
var
  Seen: string;
begin
  Seen := Raised(OptLN, -1);
  WriteLn('OptLN(-1) at ', Describe(StartUp), ' raises ', Seen);
  Check(Seen = 'EInvalidOp', 'OptLN(-1) raised ' + Seen);
  Seen := Raised(OptCot, 0);
  WriteLn('OptCot(0) at ', Describe(StartUp), ' raises ', Seen);
  Check(Seen = 'EZeroDivide', 'OptCot(0) raised ' + Seen);
  { Flags raised by a masked block (division by zero in both units, an x87
    underflow) do not rename the trap after the restore. }
  Check(IsInfinite(OptLN(0)) and IsInfinite(OptCot(0)) and (OptSecH(710) < 1e-300), 'the masked block');
  Seen := Raised(OptLN, -1);
  Check(Seen = 'EInvalidOp', 'OptLN(-1) after a masked block raised ' + Seen);
end;

{ A masked block inside Free Pascal's environment computes a NaN and a
  division by zero; restoring the environment afterwards must not leave the
  x87 flags to raise an exception at the next Extended operation. }
procedure TestRestoreLeavesNoTrap;
var
  Saved: TCorvasaEnvironment;
  E: Extended;
  Raised: string;
begin
  CorvasaRestoreEnvironment(StartUp);
  Saved := CorvasaSaveEnvironment;
  CorvasaSetEnvironment(53, crNearest, AllCorvasaExceptions);
  Check(OptFloor(NaN) = Low(LongInt), 'OptFloor(NaN)');
  Check(IsInfinite(OptCot(0)), 'OptCot(0) masked');
  CorvasaRestoreEnvironment(Saved);
  Raised := 'nothing';
  try
    E := 1;
    E := E / 3;
    if E = 0 then ;
  except
    on X: Exception do
      Raised := X.ClassName;
  end;
  WriteLn('an Extended division after the restore raises ', Raised);
  Check(Raised = 'nothing', 'after the restore an Extended division raised ' + Raised);
  Check(Same(CorvasaSaveEnvironment, StartUp), 'restored ' + Describe(CorvasaSaveEnvironment));
  CorvasaUseDefaultEnvironment;
end;

procedure TestRefusedPrecision;
var
  Before: TCorvasaEnvironment;
  Raised: string;
begin
  Before := CorvasaSaveEnvironment;
  Raised := 'nothing';
  try
    CorvasaSetEnvironment(80);
  except
    on E: EArgumentOutOfRangeException do
      Raised := E.Message;
  end;
  WriteLn('CorvasaSetEnvironment(80) raises: ', Raised);
  Check(Raised <> 'nothing', 'precision 80 accepted');
  Check(Same(CorvasaSaveEnvironment, Before), 'a refused precision changed the environment');
end;

begin
  StartUp := CorvasaSaveEnvironment;
  TestStartUp;
  TestDefaultValues;
  TestOtherEnvironments;
  TestEnvironmentAfterCalls;
  TestTraps;
  TestRestoreLeavesNoTrap;
  TestRefusedPrecision;
  if Failures = 0 then
    WriteLn('all checks passed')
  else
  begin
    WriteLn(Failures, ' checks failed');
    Halt(1);
  end;
end.
