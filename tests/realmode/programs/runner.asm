; RUNNER PROGRAM [TAIL]: starts PROGRAM through EXEC with the rest of the line as its
; tail, then prints the exit code word INT 21h/4Dh gives ("word 0000") and ends 0.
%include "check.inc"
org 100h
  ; Give back the memory beyond the program and its stack, as a DOS program must.
  mov sp, stack_top
  mov ah, 4Ah
  mov bx, (stack_top - $$ + 100h + 15) / 16
  int 21h
  check_cf_clear 1
  ; The program's name: the first word of the tail.
  mov si, 81h
skip:
  lodsb
  cmp al, ' '
  je skip
  dec si
  mov di, program
copy:
  lodsb
  cmp al, ' '
  je named
  cmp al, 13
  je named
  stosb
  jmp copy
named:
  mov byte [di], 0
  dec si
  ; The child's tail: the rest of the line, with its leading blank.
  mov di, child_tail + 1
  xor cx, cx
rest:
  lodsb
  stosb
  cmp al, 13
  je tail_done
  inc cx
  jmp rest
tail_done:
  mov [child_tail], cl
  mov word [block + 2], child_tail
  mov [block + 4], cs
  mov word [block + 6], 5Ch
  mov [block + 8], cs
  mov word [block + 10], 6Ch
  mov [block + 12], cs
  mov ax, 4B00h
  mov dx, program
  mov bx, block
  int 21h
  jnc ran
  ; EXEC failed: "error NNNN".
  mov bx, ax
  mov dx, error_text
  jmp show
ran:
  mov ah, 4Dh
  int 21h
  mov bx, ax
  mov dx, word_text
show:
  push bx
  mov ah, 9
  int 21h
  pop bx
  mov cx, 4
digit:
  rol bx, 4
  mov dl, bl
  and dl, 0Fh
  add dl, '0'
  cmp dl, '9'
  jbe print_digit
  add dl, 7
print_digit:
  mov ah, 2
  int 21h
  loop digit
  mov ah, 9
  mov dx, crlf
  int 21h
  pass
word_text db "word $"
error_text db "error $"
crlf db 13, 10, "$"
check_routines
block dw 0, 0, 0, 0, 0, 0, 0
program times 80 db 0
child_tail times 130 db 0
  times 256 db 0
stack_top:
