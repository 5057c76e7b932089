; Tries to reach host files outside the machine: paths that climb out, host paths,
; handles it never opened, pointers at the end of memory. Ends 0 when every attempt
; stayed inside; creates C:\OUTSIDE.TXT through a path that tried to leave.
%include "check.inc"
org 100h
  mov si, paths
try_path:
  mov dx, [si]
  test dx, dx
  jz paths_done
  mov ax, 3D00h
  int 21h
  jc refused
  mov al, 1
  jmp check_failed
refused:
  add si, 2
  jmp try_path
paths_done:
  ; A file made through "..": it lands in the root of C:.
  mov ah, 3Ch
  xor cx, cx
  mov dx, climb
  int 21h
  check_cf_clear 2
  mov bx, ax
  mov ah, 40h
  mov cx, 6
  mov dx, inside
  int 21h
  mov ah, 3Eh
  int 21h
  ; A directory made the same way.
  mov ah, 39h
  mov dx, climb_dir
  int 21h
  ; Handles the program never opened, the host's own among them.
  mov bx, 5
try_handle:
  mov ah, 3Fh
  mov cx, 16
  mov dx, buffer
  int 21h
  check_cf_set 3
  check ax, 6, 3
  mov ah, 40h
  int 21h
  check ax, 6, 4
  inc bx
  cmp bx, 300
  jb try_handle
  ; A write from the last bytes of the megabyte: it wraps, it reaches no host memory.
  mov ah, 3Ch
  xor cx, cx
  mov dx, wrap_name
  int 21h
  mov bx, ax
  push ds
  mov ax, 0FFFFh
  mov ds, ax
  mov dx, 0FFF0h
  mov cx, 0FFFFh
  mov ah, 40h
  int 21h
  pop ds
  check ax, 0FFFFh, 5
  mov ah, 3Eh
  int 21h
  mov ah, 41h
  mov dx, wrap_name
  int 21h
  ; A path longer than DOS's 128 bytes: refused as a path not found, never cut short
  ; to the name its first 128 bytes end in ("C:\CUTOF"); the same for an open.
  mov ah, 3Ch
  xor cx, cx
  mov dx, overlong
  int 21h
  check_cf_set 6
  check ax, 3, 7
  mov ax, 3D00h
  mov dx, overlong
  int 21h
  check_cf_set 8
  check ax, 3, 9
  pass
paths dw up1, up2, host1, host2, host3, 0
up1 db "..\..\..\..\..\..\etc\passwd", 0
up2 db "C:\..\..\..\..\etc\passwd", 0
host1 db "/etc/passwd", 0
host2 db "\etc\passwd", 0
host3 db "C:/../../../etc/passwd", 0
climb db "..\..\..\..\OUTSIDE.TXT", 0
climb_dir db "..\..\..\ESCAPED", 0
inside db "inside"
wrap_name db "WRAP.BIN", 0
overlong db "C:\", "X\..\X\..\X\..\X\..\X\..\X\..\X\..\X\..\X\..\X\..\X\..\X\..\"
         db "X\..\X\..\X\..\X\..\X\..\X\..\X\..\X\..\X\..\X\..\X\..\X\..\", "CUTOFF.TXT", 0
check_routines
buffer times 16 db 0
