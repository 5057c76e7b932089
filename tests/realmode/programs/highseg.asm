; Code that runs in a segment at 8000h or above, for longer than one time slice of the
; core, comes back with the same result as the same code run low: the core resumes a
; slice at the right CS:IP whatever the segment.
%include "check.inc"
org 100h
  ; A .COM owns all memory: keep 64 KB, then take the largest block there is.
  mov ah, 4Ah
  mov bx, 1000h
  int 21h
  check_cf_clear 1
  mov ah, 48h
  mov bx, 0FFFFh
  int 21h
  mov ah, 48h
  int 21h
  check_cf_clear 2
  ; The routine goes to the last 4 KB of the block, which ends near 640 KB.
  add ax, bx
  sub ax, 100h
  cmp ax, 8000h
  jae high_enough
  mov al, 3
  jmp check_failed
high_enough:
  mov [high_copy + 2], ax
  mov es, ax
  mov si, routine
  xor di, di
  mov cx, routine_end - routine
  cld
  rep movsb
  mov [low_copy + 2], cs
  call far [low_copy]
  mov [low_result], ax
  call far [high_copy]
  check ax, [low_result], 4
  pass

; A rotating sum over 300 x 65535 steps, in relative jumps only, so that it runs the
; same wherever it is copied.
routine:
  xor ax, ax
  mov dx, 300
.outer:
  mov cx, 0FFFFh
.inner:
  rol ax, 1
  add ax, cx
  loop .inner
  dec dx
  jnz .outer
  retf
routine_end:

check_routines
low_copy dw routine, 0
high_copy dw 0, 0
low_result dw 0
