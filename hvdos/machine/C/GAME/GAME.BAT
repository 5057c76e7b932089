@echo off
play
