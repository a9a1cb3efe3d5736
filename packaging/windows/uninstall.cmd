@echo off
rem Removes the Zorvel Conversion Filter that install.cmd installed: unregisters each copy with the
rem regsvr32 of its own bitness, then deletes it. Run it from a command prompt started as
rem administrator.
setlocal EnableExtensions
set "DLL=ZorConvFilter.ax"
set "FAILED="

rem Only an administrator may run fltmc or net session; Wine has no fltmc, so there the second one
rem decides.
fltmc >nul 2>&1 || net session >nul 2>&1
if errorlevel 1 goto notadmin

set "WIN64="
if /i "%PROCESSOR_ARCHITECTURE%"=="AMD64" set "WIN64=1"
if /i "%PROCESSOR_ARCHITEW6432%"=="AMD64" set "WIN64=1"
if not defined WIN64 goto only32

set "REG64=%SystemRoot%\System32\regsvr32.exe"
if defined PROCESSOR_ARCHITEW6432 set "REG64=%SystemRoot%\Sysnative\regsvr32.exe"
call :remove "%ProgramW6432%\ZorConv" "%REG64%"
call :remove "%ProgramFiles(x86)%\ZorConv" "%SystemRoot%\SysWOW64\regsvr32.exe"
goto done

:only32
call :remove "%ProgramFiles%\ZorConv" "%SystemRoot%\System32\regsvr32.exe"

:done
if defined FAILED exit /b 1
echo The Zorvel Conversion Filter is removed.
exit /b 0

rem :remove TARGET REGSVR32 unregisters TARGET\ZorConvFilter.ax with REGSVR32 and deletes it. A copy
rem that will not unregister stays, so that the registry never names a missing file.
:remove
set "TARGET=%~1"
set "REGSVR32=%~2"
if not exist "%TARGET%\%DLL%" goto absent
"%REGSVR32%" /s /u "%TARGET%\%DLL%"
if errorlevel 1 goto regfailed
del /f "%TARGET%\%DLL%" >nul 2>&1
if exist "%TARGET%\%DLL%" goto delfailed
rmdir "%TARGET%" 2>nul
echo Removed %TARGET%\%DLL%
exit /b 0

:absent
echo Not installed: %TARGET%\%DLL%
exit /b 0
:regfailed
>&2 echo uninstall.cmd: %REGSVR32% could not unregister %TARGET%\%DLL% (exit code %ERRORLEVEL%); it stays in place.
set "FAILED=1"
exit /b 1
:delfailed
>&2 echo uninstall.cmd: %TARGET%\%DLL% is unregistered but cannot be deleted (is a program still using it?).
set "FAILED=1"
exit /b 1
:notadmin
>&2 echo uninstall.cmd: run this from a command prompt started as administrator (right-click Command Prompt, Run as administrator).
exit /b 1
