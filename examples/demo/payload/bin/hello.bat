@echo off
rem Tessel Demo: started at logon by the autorun entry.
echo Hello from Tessel Demo.
