# cncfs.exe lsp under Wine: initialize, shutdown and exit on its standard input give the server's
# answers on standard output, in the protocol's framing, and the exit status 0.
# -DPROGRAM=cncfs.exe -DEMULATOR=wine -DWORK=directory
set(messages
  [=[{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}}]=]
  [=[{"jsonrpc":"2.0","method":"initialized","params":{}}]=]
  [=[{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///C:/d.xml","languageId":"xml","version":1,"text":"<root>\n<dir uuid=\"a\" type=\"NKC\"/>\n</root>\n"}}}]=]
  [=[{"jsonrpc":"2.0","id":2,"method":"shutdown"}]=]
  [=[{"jsonrpc":"2.0","method":"exit"}]=])
set(input "")
foreach(message IN LISTS messages)
  string(LENGTH "${message}" length)
  string(APPEND input "Content-Length: ${length}\r\n\r\n${message}")
endforeach()
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/lsp-input "${input}")
execute_process(COMMAND ${EMULATOR} ${PROGRAM} lsp INPUT_FILE ${WORK}/lsp-input
                OUTPUT_FILE ${WORK}/lsp-output ERROR_VARIABLE err RESULT_VARIABLE status)
file(READ ${WORK}/lsp-output out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cncfs lsp ended with ${status}: ${err}")
endif()
# The diagnostics of the document may or may not come before the exit ends the server.
foreach(expected [=["serverInfo":{"name":"cncfs"]=] [=["id":2,"jsonrpc":"2.0","result":null]=])
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "cncfs lsp did not write ${expected}: ${out}")
  endif()
endforeach()
# The header ends with CR LF CR LF, not translated by a text-mode standard output; read as
# bytes, since reading text drops carriage returns.
file(READ ${WORK}/lsp-output bytes HEX)
string(HEX "Content-Length: " header)
string(FIND "${bytes}" "${header}" first)
string(FIND "${bytes}" "0d0a0d0a" blank)
string(FIND "${bytes}" "0d0d0a" doubled)
if(NOT first EQUAL 0 OR blank EQUAL -1 OR NOT doubled EQUAL -1)
  message(FATAL_ERROR "cncfs lsp wrote no proper framing: ${bytes}")
endif()
