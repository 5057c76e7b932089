; Rename (56h) and delete (41h): a rename moves the contents, into another
; directory too; a missing source, an existing target and a missing file to delete
; are errors. Leaves NEW.TXT and SUB\MOVED.TXT for the comparison.
%include "report.inc"

main:   mov     dx, old
        call    make
        mov     dx, other
        call    make
        mov     dx, subdir
        dos     39h
        push    ds
        pop     es
        mov     dx, old
        mov     di, new
        dos     56h
        status  "rename OLD.TXT NEW.TXT"
        mov     dx, old
        mov     ax, 3D00h
        int     21h
        status  "open OLD.TXT"
        mov     dx, new
        mov     ax, 3D00h
        int     21h
        status  "open NEW.TXT"
        mov     bx, ax
        mov     dx, buffer
        mov     cx, 20
        dos     3Fh
        dos     3Eh
        mov     si, buffer
        say     "NEW.TXT holds: "
        call    putzln
        mov     dx, old
        mov     di, new
        dos     56h
        outcome "rename a missing file"
        mov     dx, other
        mov     di, new
        dos     56h
        status  "rename onto an existing file"
        mov     dx, other
        mov     di, moved
        dos     56h
        status  "rename OTHER.TXT SUB\MOVED.TXT"
        mov     dx, moved
        mov     ax, 4300h
        int     21h
        status  "SUB\MOVED.TXT there"
        mov     dx, lower
        call    make
        mov     dx, lower
        mov     di, lower_new
        dos     56h
        status  "rename lower.txt upper.txt"
        mov     dx, gone
        call    make
        mov     dx, gone
        dos     41h
        status  "delete GONE.TXT"
        mov     dx, gone
        dos     41h
        status  "delete GONE.TXT again"
        mov     dx, gone_path
        dos     41h
        outcome "delete in a missing directory"
        mov     dx, subdir
        dos     41h
        outcome "delete a directory"
        ret

; make: a file named at DX holding its own name.
make:   push    dx
        xor     cx, cx
        dos     3Ch
        mov     bx, ax
        pop     dx
        mov     si, dx
        xor     cx, cx
.len:   lodsb
        or      al, al
        jz      .w
        inc     cx
        jmp     .len
.w:     dos     40h
        dos     3Eh
        ret

old     db      'OLD.TXT', 0
new     db      'NEW.TXT', 0
other   db      'OTHER.TXT', 0
subdir  db      'SUB', 0
moved   db      'SUB\MOVED.TXT', 0
lower   db      'lower.txt', 0
lower_new db    'upper.txt', 0
gone    db      'GONE.TXT', 0
gone_path db    'NODIR\GONE.TXT', 0
buffer  times 24 db 0
