@ECHO OFF
REM The day's reading: converts the capture log that the terminal program recorded into the
REM PC-VAN log and starts the reader on it. Put the command that starts your reader where
REM READER stands. The capture log is kept as CAPTURE.OLD once it is converted, so the next
REM session starts a new one and no board message is converted twice.
MORLEX.EXE CAPTURE.LOG PCVAN.LOG
IF ERRORLEVEL 1 GOTO FAILED
IF EXIST CAPTURE.OLD DEL CAPTURE.OLD
REN CAPTURE.LOG CAPTURE.OLD
READER PCVAN.LOG
GOTO END
:FAILED
ECHO CAPTURE.LOG was not converted; it is left as it is.
:END
