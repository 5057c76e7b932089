; Directories and drives: the current drive (19h), the current directory (47h),
; make, change and remove directories (39h, 3Bh, 3Ah) with their errors, free space
; (36h), and a path through "..". Leaves TREE\INNER\KEPT.TXT for the comparison.
%include "report.inc"

main:   dos     19h
        xor     ah, ah
        value   "current drive", ax
        mov     dl, 2           ; select C: again: the drive stays
        dos     0Eh
        dos     19h
        xor     ah, ah
        value   "after select C", ax
        call    show_cwd
        mov     dx, tree
        dos     39h
        status  "mkdir TREE"
        mov     dx, tree
        dos     39h
        status  "mkdir TREE again"
        mov     dx, inner
        dos     39h
        status  "mkdir TREE\INNER"
        mov     dx, deep
        dos     39h
        status  "mkdir in a missing directory"
        mov     dx, inner
        dos     3Bh
        status  "chdir TREE\INNER"
        call    show_cwd
        ; A file made here lands in TREE\INNER.
        mov     dx, kept
        xor     cx, cx
        dos     3Ch
        mov     bx, ax
        mov     dx, kept
        mov     cx, 8
        dos     40h
        dos     3Eh
        mov     dx, up_two
        dos     3Bh
        status  "chdir ..\.."
        call    show_cwd
        mov     dx, missing
        dos     3Bh
        status  "chdir MISSING"
        call    show_cwd
        ; The current directory of drive C asked by number (3 = C).
        mov     dl, 3
        mov     si, cwdbuf
        dos     47h
        status  "cwd of drive 3"
        ; A file's name is no directory.
        mov     dx, through
        dos     3Bh
        status  "chdir TREE\INNER\KEPT.TXT"
        ; Remove: a directory with a file refuses, an empty one goes.
        mov     dx, inner
        dos     3Ah
        status  "rmdir full TREE\INNER"
        mov     dx, gone
        dos     39h
        mov     dx, gone
        dos     3Ah
        status  "rmdir empty GONE"
        mov     dx, gone
        dos     3Ah
        status  "rmdir GONE again"
        mov     dx, dotdot_path
        dos     3Bh
        status  "chdir TREE\INNER\..\INNER"
        call    show_cwd
        mov     dx, root_up
        dos     3Bh
        status  "chdir \.."
        call    show_cwd
        mov     dx, work
        dos     3Bh
        ; Free space on C: sectors per cluster, sector size and clusters answered.
        mov     dl, 3
        dos     36h
        cmp     ax, 0FFFFh
        check   ne, "free space of C:"
        mov     ax, cx
        value   "bytes per sector", ax
        ; A drive that does not exist.
        mov     dl, 25          ; Y:
        dos     36h
        value   "free space of Y:", ax
        ret

show_cwd:
        push    ax
        push    dx
        push    si
        xor     dl, dl
        mov     si, cwdbuf
        dos     47h
        say     "cwd: ", 5Ch
        call    putzln
        pop     si
        pop     dx
        pop     ax
        ret

tree    db      'TREE', 0
inner   db      'TREE\INNER', 0
deep    db      'NONE\DEEP', 0
kept    db      'KEPT.TXT', 0
up_two  db      '..\..', 0
missing db      'MISSING', 0
through db      'TREE\INNER\KEPT.TXT', 0
gone    db      'GONE', 0
dotdot_path db  'TREE\INNER\..\INNER', 0
root_up db      '\..', 0
work    db      '\WORK', 0
cwdbuf     times 68 db 0
