@echo off
rem Installs the Zorvel Conversion Filter from this folder: copies each DLL to a lasting place under
rem Program Files, because regsvr32 records the path it registers, and registers it with the
rem regsvr32 of its own bitness. Run it from a command prompt started as administrator;
rem uninstall.cmd removes the filter again.
setlocal EnableExtensions
set "SRC=%~dp0"
set "DLL=ZorConvFilter.ax"

rem Only an administrator may run fltmc or net session; Wine has no fltmc, so there the second one
rem decides.
fltmc >nul 2>&1 || net session >nul 2>&1
if errorlevel 1 goto notadmin

rem 64-bit Windows says AMD64, to 64-bit programs in PROCESSOR_ARCHITECTURE and to 32-bit ones in
rem PROCESSOR_ARCHITEW6432. A 32-bit prompt sees the 64-bit System32 only as Sysnative.
set "WIN64="
if /i "%PROCESSOR_ARCHITECTURE%"=="AMD64" set "WIN64=1"
if /i "%PROCESSOR_ARCHITEW6432%"=="AMD64" set "WIN64=1"
if not defined WIN64 if /i not "%PROCESSOR_ARCHITECTURE%"=="x86" goto unsupported
if not defined WIN64 goto only32

set "REG64=%SystemRoot%\System32\regsvr32.exe"
if defined PROCESSOR_ARCHITEW6432 set "REG64=%SystemRoot%\Sysnative\regsvr32.exe"
call :install x64 "%ProgramW6432%\ZorConv" "%REG64%"
if errorlevel 1 exit /b 1
call :install x86 "%ProgramFiles(x86)%\ZorConv" "%SystemRoot%\SysWOW64\regsvr32.exe"
if errorlevel 1 exit /b 1
goto done

:only32
call :install x86 "%ProgramFiles%\ZorConv" "%SystemRoot%\System32\regsvr32.exe"
if errorlevel 1 exit /b 1

:done
echo The Zorvel Conversion Filter is installed. Run uninstall.cmd from this folder to remove it.
exit /b 0

rem :install FOLDER TARGET REGSVR32 copies FOLDER\ZorConvFilter.ax of this archive into TARGET and
rem registers the copy with REGSVR32.
:install
set "FROM=%SRC%%~1\%DLL%"
set "TARGET=%~2"
set "REGSVR32=%~3"
if not exist "%FROM%" goto missing
if not exist "%TARGET%\" mkdir "%TARGET%" 2>nul
copy /y "%FROM%" "%TARGET%\%DLL%" >nul 2>&1
if errorlevel 1 goto copyfailed
"%REGSVR32%" /s "%TARGET%\%DLL%"
if errorlevel 1 goto regfailed
echo Registered %TARGET%\%DLL%
exit /b 0

:missing
>&2 echo install.cmd: %FROM% is missing: unpack the whole archive and run install.cmd from there.
exit /b 1
:copyfailed
>&2 echo install.cmd: cannot copy %FROM% to %TARGET% (is a program still using the filter?).
exit /b 1
:regfailed
set "CODE=%ERRORLEVEL%"
rem Whatever part of the registration happened is undone, and the copy goes: nothing may name it.
"%REGSVR32%" /s /u "%TARGET%\%DLL%" >nul 2>&1
del /f "%TARGET%\%DLL%" >nul 2>&1
rmdir "%TARGET%" 2>nul
>&2 echo install.cmd: %REGSVR32% could not register %TARGET%\%DLL% (exit code %CODE%); uninstall.cmd removes what was installed before it.
exit /b 1
:notadmin
>&2 echo install.cmd: run this from a command prompt started as administrator (right-click Command Prompt, Run as administrator).
exit /b 1
:unsupported
>&2 echo install.cmd: this archive holds filters for x64 and x86 Windows only, not %PROCESSOR_ARCHITECTURE%.
exit /b 1
