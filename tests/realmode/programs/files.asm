; The handle, directory, attribute, search, rename, time and unique-file functions of
; INT 21h, each checked for what DOS answers. Runs in an empty current directory.
%include "check.inc"
org 100h
  ; Create, write, seek, read.
  mov ah, 3Ch
  xor cx, cx
  mov dx, name1
  int 21h
  check_cf_clear 1
  mov [handle], ax
  mov bx, ax
  mov ah, 40h
  mov cx, 10
  mov dx, digits
  int 21h
  check ax, 10, 2
  mov ax, 4200h
  xor cx, cx
  mov dx, 2
  int 21h
  check ax, 2, 3
  check dx, 0, 3
  mov ah, 3Fh
  mov cx, 3
  mov dx, buffer
  int 21h
  check ax, 3, 4
  check word [buffer], '23', 4
  check byte [buffer + 2], '4', 4
  ; A write of nothing ends the file at the pointer.
  mov ax, 4200h
  xor cx, cx
  mov dx, 4
  int 21h
  mov ah, 40h
  xor cx, cx
  int 21h
  mov ax, 4202h
  xor cx, cx
  xor dx, dx
  int 21h
  check ax, 4, 5
  ; The file's time set through the handle reads back.
  mov ax, 5701h
  mov cx, 0A5E0h          ; 20:47:00
  mov dx, 3A52h           ; 2009-02-18
  int 21h
  check_cf_clear 6
  mov ax, 5700h
  int 21h
  check cx, 0A5E0h, 6
  check dx, 3A52h, 6
  ; Committed, then closed; closed means closed.
  mov ah, 68h
  int 21h
  check_cf_clear 7
  mov ah, 3Eh
  int 21h
  check_cf_clear 7
  mov ah, 3Eh
  int 21h
  check_cf_set 7
  check ax, 6, 7
  mov ah, 68h
  int 21h
  check_cf_set 7
  check ax, 6, 7
  ; Missing files and directories.
  mov ax, 3D00h
  mov dx, missing
  int 21h
  check_cf_set 8
  check ax, 2, 8
  mov ax, 3D00h
  mov dx, missing_dir
  int 21h
  check ax, 3, 8
  ; Attributes: archive after the write; a read-only file cannot be deleted.
  mov ax, 4300h
  mov dx, name1
  int 21h
  check_cf_clear 9
  check cx, 20h, 9
  mov ax, 4301h
  mov cx, 1
  int 21h
  mov ah, 41h
  int 21h
  check_cf_set 10
  check ax, 5, 10
  mov ax, 4301h
  xor cx, cx
  int 21h
  ; Rename, then find it with a wildcard through the DTA.
  mov ah, 56h
  mov dx, name1
  push ds
  pop es
  mov di, name2
  int 21h
  check_cf_clear 11
  mov ah, 1Ah
  mov dx, dta
  int 21h
  mov ah, 4Eh
  xor cx, cx
  mov dx, pattern
  int 21h
  check_cf_clear 12
  mov si, dta + 1Eh
  mov di, name2
  mov cx, 10
  repe cmpsb
  check cx, 0, 12
  check word [dta + 1Ah], 4, 12
  mov ah, 4Fh
  int 21h
  check_cf_set 13
  check ax, 18, 13
  ; Create-new refuses an existing file; a unique file gets a name of its own.
  mov ah, 5Bh
  xor cx, cx
  mov dx, name2
  int 21h
  check_cf_set 14
  check ax, 80, 14
  mov ah, 5Ah
  xor cx, cx
  mov dx, unique
  int 21h
  check_cf_clear 15
  mov bx, ax
  mov ah, 3Eh
  int 21h
  cmp byte [unique + 3], 0
  jne unique_named
  mov al, 15
  jmp check_failed
unique_named:
  mov ah, 41h
  mov dx, unique
  int 21h
  check_cf_clear 15
  ; Directories: make, enter, ask, leave, remove.
  mov ah, 39h
  mov dx, subdir
  int 21h
  check_cf_clear 16
  mov ah, 3Bh
  int 21h
  check_cf_clear 16
  mov ah, 47h
  xor dl, dl
  mov si, buffer
  int 21h
  check_cf_clear 17
  mov si, buffer
  mov di, expected_dir
  mov cx, 4
  repe cmpsb
  check cx, 0, 17
  mov ah, 19h
  int 21h
  check al, 2, 18
  mov ah, 3Bh
  mov dx, updir
  int 21h
  mov ah, 3Ah
  mov dx, subdir
  int 21h
  check_cf_clear 19
  ; Free space of C:, and of a drive that is not there.
  mov ah, 36h
  mov dl, 3
  int 21h
  cmp ax, 0FFFFh
  jne space_ok
  mov al, 20
  jmp check_failed
space_ok:
  mov ah, 36h
  mov dl, 10
  int 21h
  check ax, 0FFFFh, 20
  ; Extended open: created, opened, replaced.
  mov ax, 6C00h
  mov bx, 2
  xor cx, cx
  mov dx, 10h
  mov si, name3
  int 21h
  check_cf_clear 21
  check cx, 2, 21
  mov bx, ax
  mov ah, 3Eh
  int 21h
  mov ax, 6C00h
  mov bx, 0
  mov dx, 01h
  int 21h
  check cx, 1, 22
  mov bx, ax
  mov ah, 3Eh
  int 21h
  mov ax, 6C00h
  mov bx, 2
  mov dx, 12h
  int 21h
  check cx, 3, 23
  ; A file handle is no device; a handle never opened is refused.
  mov bx, ax
  mov ax, 4400h
  int 21h
  test dl, 80h
  jz is_file
  mov al, 24
  jmp check_failed
is_file:
  mov ah, 3Eh
  int 21h
  mov ax, 4400h
  mov bx, 15
  int 21h
  check_cf_set 25
  check ax, 6, 25
  mov ah, 3Fh
  mov bx, 19
  mov cx, 1
  mov dx, buffer
  int 21h
  check ax, 6, 25
  ; The probes of newer programs get DOS 5's answers: no long names, no generic IOCTL.
  mov ax, 714Eh
  int 21h
  check_cf_set 26
  check ax, 7100h, 26
  mov ax, 440Dh
  mov bx, 3
  mov cx, 0866h
  int 21h
  check_cf_set 27
  check ax, 1, 27
  ; Allocation information of C:.
  push ds
  mov ah, 1Ch
  mov dl, 3
  int 21h
  mov ah, [bx]
  pop ds
  cmp al, 0FFh
  jne allocation_ok
  mov al, 28
  jmp check_failed
allocation_ok:
  check ah, 0F8h, 28
  check cx, 512, 28
  ; Clean up.
  mov ah, 41h
  mov dx, name2
  int 21h
  mov ah, 41h
  mov dx, name3
  int 21h
  pass
name1 db "TEST1.TXT", 0
name2 db "TEST2.TXT", 0
name3 db "EXT.TXT", 0
pattern db "TEST?.TXT", 0
missing db "NONE.TXT", 0
missing_dir db "NODIR\X.TXT", 0
subdir db "SUB", 0
updir db "..", 0
expected_dir db "SUB", 0
digits db "0123456789"
check_routines
handle dw 0
unique db "C:\", 0
  times 20 db 0
dta times 43 db 0
buffer times 80 db 0
