; The directory entries "." and ".." of a subdirectory: find first and next with the
; directory attribute answer them first, marked as directories.
%include "report.inc"

main:   mov     dx, file_name
        xor     cx, cx
        dos     3Ch
        mov     bx, ax
        dos     3Eh
        mov     dx, dta
        dos     1Ah
        mov     dx, pattern
        mov     cx, 10h
        dos     4Eh
        status  "find *.* with directories"
        mov     cx, 2
.each:  jc      .done
        say     "found: "
        mov     si, dta + 1Eh
        call    puts
        say     " attribute "
        mov     al, [dta + 15h]
        call    puthexb
        call    crlf
        push    cx
        dos     4Fh
        pop     cx
        loop    .each
.done:  ret

file_name db    'ONE.TXT', 0
pattern db      '*.*', 0
dta     times 128 db 0
