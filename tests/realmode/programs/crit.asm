; Opens A:\FILE.TXT with no disk in A:, by the letter in its tail:
;   H  with an INT 24h handler of its own that answers Fail: the open fails with
;      error 83, and the handler saw drive A: (AL = 0), a read, error "not ready" (DI = 2)
;   N  without one: DOS asks "Abort, Retry, Fail?"; after Fail it ends with exit code 3
%include "check.inc"
org 100h
  cmp byte [82h], 'N'
  je open
  mov ax, 2524h
  mov dx, handler
  int 21h
open:
  mov ax, 3D00h
  mov dx, name
  int 21h
  check_cf_set 1
  cmp byte [82h], 'N'
  jne hooked
  mov ax, 4C03h
  int 21h
hooked:
  check ax, 83, 2
  check byte [calls], 1, 3
  check byte [seen_al], 0, 4
  mov al, [seen_ah]
  and al, 1
  check al, 0, 5
  check byte [seen_di], 2, 6
  pass
handler:
  inc byte [cs:calls]
  mov [cs:seen_ah], ah
  mov [cs:seen_al], al
  push ax
  mov ax, di
  mov [cs:seen_di], al
  pop ax
  mov al, 3
  iret
name db "A:\FILE.TXT", 0
calls db 0
seen_ah db 0
seen_al db 0
seen_di db 0
check_routines
