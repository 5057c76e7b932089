; Presence checks through the multiplex interrupt, as DOS extenders and Windows-aware
; programs make them before deciding which way to go: DPMI (1687h), the Windows
; enhanced-mode check (1600h), the time-slice release (1680h), the print spooler and
; SHARE checks (0100h, 1000h).
%include "report.inc"

main:   mov     ax, 1687h
        int     2Fh
        value   "DPMI check AX", ax
        mov     ax, 1600h
        int     2Fh
        xor     ah, ah
        value   "Windows check AL", ax
        mov     ax, 1680h
        int     2Fh
        xor     ah, ah
        value   "time slice AL", ax
        mov     ax, 1000h
        int     2Fh
        xor     ah, ah
        value   "SHARE check AL", ax
        line    "went on after the checks"
        ret
