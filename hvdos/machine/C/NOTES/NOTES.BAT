@echo off
jot
