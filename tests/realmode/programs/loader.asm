; Started as LOADER.COM ONE B:TWO.TXT: checks what DOS set up for a .COM program.
%include "check.inc"
org 100h
start:
  ; Registers at the start.
  mov bp, sp
  check sp, 0FFFEh, 1
  check word [bp], 0, 2
  mov ax, cs
  mov bx, ds
  check ax, bx, 3
  mov bx, es
  check ax, bx, 4
  mov bx, ss
  check ax, bx, 5
  ; The PSP: INT 20h, the tail, the FCBs.
  check word [0], 20CDh, 6
  check byte [80h], 14, 7
  mov si, 81h
  mov di, tail
  mov cx, 15
  repe cmpsb
  check cx, 0, 8
  check byte [5Ch], 0, 9
  mov si, 5Dh
  mov di, fcb1
  mov cx, 11
  repe cmpsb
  check cx, 0, 10
  check byte [6Ch], 2, 11
  mov si, 6Dh
  mov di, fcb2
  mov cx, 11
  repe cmpsb
  check cx, 0, 12
  ; DOS 5.0.
  mov ah, 30h
  int 21h
  check ax, 0005h, 13
  ; The environment ends with the program's own path.
  mov es, [2Ch]
  xor di, di
  xor al, al
  mov cx, 8000h
find_end:
  repne scasb
  jcxz no_end
  cmp byte [es:di], 0
  jne find_end
  check word [es:di + 1], 1, 14
  add di, 3
  mov si, di
  ; ... and the path ends in \LOADER.COM.
  mov cx, 200
  repne scasb
  sub di, 12
  mov si, name
  mov cx, 11
  repe cmpsb
  check cx, 0, 15
  ; The block of memory: the PSP's top-of-memory word lies above the program.
  mov ax, [2]
  mov bx, cs
  add bx, 1000h
  cmp ax, bx
  jae top_ok
  mov al, 16
  jmp check_failed
top_ok:
  ; The DTA starts at PSP:0080.
  mov ah, 2Fh
  int 21h
  check bx, 80h, 17
  pass
no_end:
  mov al, 14
  jmp check_failed
tail db " ONE B:TWO.TXT", 13
fcb1 db "ONE        "
fcb2 db "TWO     TXT"
name db "\LOADER.COM"
check_routines
