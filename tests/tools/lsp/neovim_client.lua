-- Neovim's built-in client driving `cncfs lsp` as an author's editor does, run by NeovimTest.cpp:
--   nvim --headless --clean -u NONE -i NONE -n -c 'luafile neovim_client.lua'
-- with CNCFS_COMMAND (the cncfs command), CNCFS_DESCRIPTION (the file to open, a copy the script
-- may change) and CNCFS_RESULT (where it writes what it got) in the environment. It opens the
-- description, waits for its diagnostics, asks for hover, completion, definition, references,
-- symbols and the quick fix at places it finds by their text (the cursor put there and the
-- position made by the client, in the client's UTF-16 columns), applies the fix, types a slip of
-- its own in a burst of keystrokes, stops the server and writes all of it as one JSON object. On
-- a failure it writes what it got so far with "error" set, and exits with status 1.
local command = os.getenv('CNCFS_COMMAND')
local description = os.getenv('CNCFS_DESCRIPTION')
local resultPath = os.getenv('CNCFS_RESULT')
local kTimeoutMs = 20000

local result = { publications = {} }

local function writeResult()
  local file = assert(io.open(resultPath, 'w'))
  file:write(vim.fn.json_encode(result))
  file:close()
end

-- Waits for condition; fails when it does not hold in time, or the server exits before it does.
local function waitFor(what, condition)
  local holds = vim.wait(kTimeoutMs, function() return condition() or result.exit ~= nil end, 5)
  if condition() then return end
  if holds then
    error('the server exited with status ' .. result.exit.code .. ' while waiting for ' .. what, 0)
  end
  error('no ' .. what .. ' within ' .. kTimeoutMs .. ' ms', 0)
end

-- The cursor on the first line that holds pattern (plain text), offset bytes into it; the
-- position the client makes of it for a request, and the line and byte column it stands for.
local function placeCursor(pattern, offset)
  local lines = vim.api.nvim_buf_get_lines(0, 0, -1, true)
  for row, line in ipairs(lines) do
    local column = line:find(pattern, 1, true)
    if column then
      vim.api.nvim_win_set_cursor(0, { row, column - 1 + offset })
      return vim.lsp.util.make_position_params()
    end
  end
  error('no line holds ' .. pattern, 0)
end

local function main()
  vim.cmd('edit ' .. vim.fn.fnameescape(description))
  local buffer = vim.api.nvim_get_current_buf()
  local uri = vim.uri_from_bufnr(buffer)

  local clientId = vim.lsp.start_client({
    name = 'cncfs',
    cmd = { command, 'lsp' },
    root_dir = vim.fn.fnamemodify(description, ':h'),
    -- Each change is sent at once, so that the server's own pause is what coalesces a burst.
    flags = { debounce_text_changes = 0 },
    handlers = {
      ['textDocument/publishDiagnostics'] = function(_, params)
        if params.uri == uri then
          table.insert(result.publications, { version = params.version or -1,
                                              diagnostics = params.diagnostics })
        end
      end,
    },
    on_exit = function(code, signal)
      result.exit = { code = code, signal = signal }
    end,
  })
  if not clientId then error('the client did not start', 0) end
  local client = vim.lsp.get_client_by_id(clientId)
  vim.lsp.buf_attach_client(buffer, clientId)
  waitFor('initialization', function() return client.initialized end)
  result.encoding = client.offset_encoding

  -- The diagnostics of the file as opened.
  waitFor('diagnostics', function() return #result.publications > 0 end)
  result.opened = result.publications[1]

  local function request(method, params)
    local response, failure = client.request_sync(method, params, kTimeoutMs, buffer)
    if not response then error(method .. ': ' .. tostring(failure), 0) end
    if response.err then error(method .. ': ' .. vim.inspect(response.err), 0) end
    return response.result
  end
  local function hover(pattern, offset)
    local params = placeCursor(pattern, offset)
    local answer = request('textDocument/hover', params)
    return { position = params.position, answer = answer or vim.NIL }
  end

  -- Hover on the tag of an element on an ASCII line, and on one after multi-byte characters.
  -- And on a path variable.
  result.hover = {
    hover('<dir uuid="1A2B0001-0000-4000-8000-000000000001"', 2),
    hover('<dir uuid="1A2B0002-0000-4000-8000-000000000001"', 2),
    hover('$TMP$log.txt', 2),
  }

  -- Completion inside an empty attr value: the level names and tokens.
  local params = placeCursor('attr=""', 6)
  local completion = request('textDocument/completion', params) or {}
  local items = completion.items or completion
  result.completion = { position = params.position, labels = {}, details = {} }
  for _, item in ipairs(items) do
    table.insert(result.completion.labels, item.label)
    table.insert(result.completion.details, item.detail or '')
  end

  -- From an element's uuid to its text id, and back; the references of an entry.
  local function locations(method, pattern, offset, extra)
    local position = placeCursor(pattern, offset)
    for key, value in pairs(extra or {}) do position[key] = value end
    local answer = request(method, position)
    if answer == nil or answer == vim.NIL then return {} end
    if answer.uri then answer = { answer } end
    local lines = {}
    for _, location in ipairs(answer) do
      table.insert(lines, { uri = location.uri or location.targetUri,
                            range = location.range or location.targetSelectionRange })
    end
    return lines
  end
  result.definition = {
    fromElement = locations('textDocument/definition',
                            'uuid="1A2B0002-0000-4000-8000-000000000001"', 10),
    fromEntry = locations('textDocument/definition',
                          '<1A2B0001-0000-4000-8000-000000000001 textid', 5),
  }
  result.references = locations('textDocument/references',
                                '<1A2B0001-0000-4000-8000-000000000001 textid', 5,
                                { context = { includeDeclaration = true } })

  -- The outline, flattened in pre-order with each symbol's depth.
  result.symbols = {}
  local function addSymbols(symbols, depth)
    for _, symbol in ipairs(symbols or {}) do
      table.insert(result.symbols, { name = symbol.name, kind = symbol.kind, depth = depth,
                                     line = (symbol.selectionRange or symbol.location.range)
                                       .start.line })
      addSymbols(symbol.children, depth + 1)
    end
  end
  addSymbols(request('textDocument/documentSymbol', { textDocument = { uri = uri } }), 0)

  -- The quick fix of the diagnostic, applied as the client applies a chosen action; the
  -- diagnostics of the version it makes.
  local diagnostic = result.opened.diagnostics[1]
  if not diagnostic then error('the description got no diagnostic', 0) end
  local actions = request('textDocument/codeAction', {
    textDocument = { uri = uri },
    range = diagnostic.range,
    context = { diagnostics = { diagnostic } },
  }) or {}
  result.actions = {}
  for _, action in ipairs(actions) do table.insert(result.actions, action.title) end
  local fix = actions[1]
  if not fix or not fix.edit then error('no quick fix with an edit', 0) end
  vim.lsp.util.apply_workspace_edit(fix.edit, client.offset_encoding)
  local fixed = vim.api.nvim_buf_get_changedtick(buffer)
  local seen = #result.publications
  waitFor('diagnostics after the fix', function()
    for i = seen + 1, #result.publications do
      if result.publications[i].version == fixed then return true end
    end
    return false
  end)
  result.fixed = result.publications[#result.publications]
  result.fixedText = table.concat(vim.api.nvim_buf_get_lines(buffer, 0, -1, true), '\n') .. '\n'

  -- A slip typed in a burst of keystrokes a few milliseconds apart: "CF" becomes "CFXY" on the
  -- line of the element without a text id. The diagnostics come once the typing pauses, of the
  -- last version.
  seen = #result.publications
  vim.fn.search('type="CF" attr=""')
  local row = vim.api.nvim_win_get_cursor(0)[1] - 1
  local column = vim.api.nvim_get_current_line():find('type="CF" attr=""', 1, true) + 7
  for i, key in ipairs({ 'X', 'Y' }) do
    vim.api.nvim_buf_set_text(buffer, row, column + i - 1, row, column + i - 1, { key })
    vim.wait(5)
  end
  local typed = vim.api.nvim_buf_get_changedtick(buffer)
  waitFor('diagnostics after typing', function()
    local last = result.publications[#result.publications]
    return #result.publications > seen and last.version == typed
  end)
  result.typed = result.publications[#result.publications]
  result.typedText = table.concat(vim.api.nvim_buf_get_lines(buffer, 0, -1, true), '\n') .. '\n'
  result.typedPublications = #result.publications - seen

  -- The server stops as the client asks it to: shutdown, then exit.
  vim.lsp.stop_client(clientId)
  waitFor('the server to exit', function() return result.exit ~= nil end)
end

local ok, failure = xpcall(main, debug.traceback)
if not ok then result.error = tostring(failure) end
writeResult()
vim.cmd(ok and 'qall!' or 'cquit 1')
