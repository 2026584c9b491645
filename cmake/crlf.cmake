# cmake -DIN=FILE -DOUT=FILE -P crlf.cmake
# Writes IN to OUT with every line ended by CR LF, as Windows text files
# are (Notepad before Windows 10 shows LF alone as no line end at all).
# Lines that end in CR LF already stay so.
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
