; Attributes (43h) and file times (57h): a new file has the archive bit, a
; directory the directory bit, a missing file is an error; a new file is dated
; today.
%include "report.inc"

main:   mov     dx, name
        xor     cx, cx
        dos     3Ch
        status  "create T.TXT"
        mov     bx, ax
        mov     dx, name
        mov     cx, 5
        dos     40h
        dos     3Eh
        mov     dx, name
        mov     ax, 4300h
        int     21h
        status  "get attributes"
        value   "attributes", cx
        mov     dx, dir_name
        dos     39h
        mov     dx, dir_name
        mov     ax, 4300h
        int     21h
        status  "get attributes of a directory"
        and     cx, 10h
        value   "directory bit", cx
        mov     dx, missing
        mov     ax, 4300h
        int     21h
        status  "get attributes of a missing file"

        ; The time of a file just written is today's.
        mov     dx, name
        mov     ax, 3D02h
        int     21h
        status  "open read-write"
        mov     [handle], ax
        mov     bx, ax
        mov     ax, 5700h
        int     21h
        status  "get time"
        push    dx
        dos     2Ah             ; today: CX year, DH month, DL day
        pop     ax
        mov     bx, cx
        sub     bx, 1980
        mov     cl, 9
        shl     bx, cl
        mov     cl, dh
        xor     ch, ch
        push    cx
        mov     cl, 5
        pop     si
        shl     si, cl
        or      bx, si
        xor     dh, dh
        or      bx, dx          ; BX = today as a DOS date
        cmp     ax, bx
        check   e, "a new file is dated today"
        mov     bx, [handle]
        dos     3Eh
        ret

handle  dw      0
name    db      'T.TXT', 0
dir_name db     'D', 0
missing db      'MISSING.TXT', 0
