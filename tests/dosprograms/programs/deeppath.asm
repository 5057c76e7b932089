; The deepest directory DOS makes: a path of 64 characters after the drive (here
; \WORK and six directories below it) is made, made current, answered by 47h in its
; 64-byte buffer, and holds a file under the longest 8.3 name. Leaves the tree and
; its file for the comparison.
%include "report.inc"

main:   mov     si, levels
.make:  mov     dx, si
        dos     39h
        status  "mkdir"
        ; On to the next path of the table.
.skip:  lodsb
        or      al, al
        jnz     .skip
        cmp     byte [si], 0
        jne     .make
        mov     dx, file
        xor     cx, cx
        dos     3Ch
        status  "create FILENAME.TXT at the deepest"
        jc      .cd
        mov     bx, ax
        mov     dx, text
        mov     cx, text_end - text
        dos     40h
        dos     3Eh
.cd:    mov     dx, deepest
        dos     3Bh
        status  "chdir to the deepest"
        xor     dl, dl
        mov     si, cwdbuf
        dos     47h
        status  "cwd"
        say     "cwd: ", 5Ch
        call    putzln
        ; The answer fills the buffer to its last byte and no further.
        cmp     byte [cwdbuf + 63], 0
        check   e, "the NUL in the buffer's last byte"
        cmp     byte [guard], 0AAh
        check   e, "nothing written past the buffer"
        mov     dx, work
        dos     3Bh
        ret

levels  db      'AAAAAAAA', 0
        db      'AAAAAAAA\BBBBBBBB', 0
        db      'AAAAAAAA\BBBBBBBB\CCCCCCCC', 0
        db      'AAAAAAAA\BBBBBBBB\CCCCCCCC\DDDDDDDD', 0
        db      'AAAAAAAA\BBBBBBBB\CCCCCCCC\DDDDDDDD\EEEEEEEE', 0
        db      'AAAAAAAA\BBBBBBBB\CCCCCCCC\DDDDDDDD\EEEEEEEE\FFFFFFFF', 0
deepest db      'AAAAAAAA\BBBBBBBB\CCCCCCCC\DDDDDDDD\EEEEEEEE\FFFFFFFF\GGGG', 0
        db      0
file    db      'AAAAAAAA\BBBBBBBB\CCCCCCCC\DDDDDDDD\EEEEEEEE\FFFFFFFF\GGGG\FILENAME.TXT', 0
text    db      'at the end of the deepest path', 13, 10
text_end:
work    db      '\WORK', 0
cwdbuf  times 64 db 0
guard   db      0AAh
