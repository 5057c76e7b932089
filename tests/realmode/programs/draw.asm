; A small graphics program: sets video mode 13h, draws a line of pixels and reads one
; back, writes DRAWN.TXT in the current directory ("drawn" and its command tail when
; the pixel came back, "not drawn" else), sets the text mode again and ends with 3.
; With "W" as the first letter of its tail it writes EARLY.TXT before it asks for the
; graphics mode; with "D" it deletes every file of the current directory (DEL *.*, by
; FCB) once it draws, before it writes DRAWN.TXT.
org 100h
  mov al, [82h]
  and al, 0DFh
  cmp al, 'W'
  jne graphics
  mov ah, 3Ch
  xor cx, cx
  mov dx, early_name
  int 21h
  jc graphics
  mov bx, ax
  mov ah, 40h
  mov cx, 7
  mov dx, early_text
  int 21h
  mov ah, 3Eh
  int 21h
graphics:
  mov ax, 0013h
  int 10h
  mov ax, 0A000h
  mov es, ax
  xor di, di
  mov cx, 320
  mov al, 0Fh
  rep stosb
  mov al, [82h]
  and al, 0DFh
  cmp al, 'D'
  jne check
  mov ah, 13h
  mov dx, every_file
  int 21h
check:
  mov si, drawn
  cmp byte [es:160], 0Fh
  je save
  mov si, not_drawn
save:
  mov ah, 3Ch
  xor cx, cx
  mov dx, file_name
  int 21h
  jc fail
  mov bx, ax
  mov dx, si
  mov cx, 5
  cmp si, drawn
  je write
  mov cx, 9
write:
  mov ah, 40h
  int 21h
  mov ah, 40h
  mov cl, [80h]
  xor ch, ch
  mov dx, 81h
  int 21h
  mov ah, 3Eh
  int 21h
  mov ax, 0003h
  int 10h
  mov ax, 4C03h
  int 21h
fail:
  mov ax, 4C01h
  int 21h

every_file db 0, "???????????"
  times 25 db 0
file_name db "DRAWN.TXT", 0
early_name db "EARLY.TXT", 0
early_text db "early", 13, 10
drawn db "drawn"
not_drawn db "not drawn"
