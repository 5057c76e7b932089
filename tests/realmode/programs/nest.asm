; NEST N: gives back the memory beyond itself and starts C:\NEST.COM N again through
; EXEC, one inside another, until the PC refuses a start; the innermost then prints
; "deepest" and waits for a key, and each ends 0 once its child has.
; NEST K: keeps all its memory, as a .COM is given it, and starts C:\NEST.COM K and
; C:\COMMAND.COM: DOS has no room for either and EXEC fails with error 8.
org 100h
  mov al, [82h]
  and al, 0DFh
  cmp al, 'K'
  je keep_all
  mov sp, stack_top
  mov ah, 4Ah
  mov bx, (stack_top - $$ + 100h + 15) / 16
  int 21h
  mov dx, self
  call start
  jc refused
  mov ah, 4Dh
  int 21h
  cmp ax, 1                  ; the word of a start the PC refused
  jne done
  mov ah, 9
  mov dx, deepest
  int 21h
  mov ah, 8
  int 21h
done:
  mov ax, 4C00h
  int 21h

keep_all:
  mov dx, self
  call start
  jnc started
  call show_error
  mov dx, interpreter
  call start
  jnc started
  call show_error
  mov ax, 4C00h
  int 21h
started:
  mov ah, 9
  mov dx, ran
  int 21h
  mov ax, 4C01h
  int 21h
refused:
  call show_error
  mov ax, 4C01h
  int 21h

; start: EXEC of the program named at DX with this program's own tail.
start:
  mov [block + 4], cs
  mov word [block + 2], 80h
  mov ax, 4B00h
  mov bx, block
  int 21h
  ret

; show_error: "error N" for the error in AL (one digit).
show_error:
  add al, '0'
  mov [error_digit], al
  mov ah, 9
  mov dx, error_text
  int 21h
  ret

self db 'C:\NEST.COM', 0
interpreter db 'C:\COMMAND.COM', 0
deepest db 'deepest', 13, 10, '$'
ran db 'started', 13, 10, '$'
error_text db 'error '
error_digit db '0', 13, 10, '$'
block dw 0, 0, 0, 0, 0, 0, 0
  times 256 db 0
stack_top:
