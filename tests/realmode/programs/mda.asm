; On a monochrome adapter: mode 7, text memory at B000:0000. Writes "MONO" there
; directly and ends 0 when the BIOS agrees.
%include "check.inc"
org 100h
  mov ah, 0Fh
  int 10h
  check al, 7, 1
  int 11h
  and ax, 30h
  check ax, 30h, 2
  mov ax, 0B000h
  mov es, ax
  xor di, di
  mov si, text
  mov cx, 4
  mov ah, 07h
copy:
  lodsb
  stosw
  loop copy
  mov ah, 02h            ; the cursor on the next row
  xor bh, bh
  mov dx, 0100h
  int 10h
  mov ah, 08h            ; the BIOS reads back what the program wrote
  mov dx, 0000h
  mov ah, 02h
  int 10h
  mov ah, 08h
  int 10h
  check ax, 074Dh, 3
  mov ah, 02h
  mov dx, 0100h
  int 10h
  pass
text db "MONO"
check_routines
