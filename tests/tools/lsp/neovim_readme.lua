-- The README's configuration for Neovim 0.7 at work, run by NeovimTest.cpp after Neovim has read
-- that configuration as its init.lua (`cncfs` on the PATH):
--   nvim --headless --clean -u init.lua -i NONE -n -c 'luafile neovim_readme.lua'
-- It edits CNCFS_DESCRIPTION, waits for the client to attach and for the diagnostics Neovim
-- holds, then edits CNCFS_OTHER, an XML file that is no description, and writes to CNCFS_RESULT
-- the clients attached to each buffer, the messages of the description's diagnostics and what its
-- buffer was given (omnifunc, the K mapping). On a failure "error" is set, and the exit status
-- is 1.
local kTimeoutMs = 20000
local result = {}

local function clientNames(buffer)
  local names = {}
  for _, client in pairs(vim.lsp.buf_get_clients(buffer)) do table.insert(names, client.name) end
  return names
end

local function main()
  vim.cmd('edit ' .. vim.fn.fnameescape(os.getenv('CNCFS_DESCRIPTION')))
  local description = vim.api.nvim_get_current_buf()
  local attached = vim.wait(kTimeoutMs, function()
    return #clientNames(description) > 0 and #vim.diagnostic.get(description) > 0
  end, 10)
  if not attached then error('no client with diagnostics on the description', 0) end
  result.description = { clients = clientNames(description), messages = {},
                         omnifunc = vim.bo[description].omnifunc,
                         hover = vim.fn.maparg('K', 'n', false, true).buffer == 1 }
  for _, diagnostic in ipairs(vim.diagnostic.get(description)) do
    table.insert(result.description.messages, diagnostic.message)
  end

  vim.cmd('edit ' .. vim.fn.fnameescape(os.getenv('CNCFS_OTHER')))
  local other = vim.api.nvim_get_current_buf()
  vim.wait(300)
  result.other = { clients = clientNames(other) }

  local clients = vim.lsp.get_active_clients()
  vim.lsp.stop_client(clients)
  if not vim.wait(kTimeoutMs, function() return #vim.lsp.get_active_clients() == 0 end, 10) then
    error('the server did not stop', 0)
  end
end

local ok, failure = xpcall(main, debug.traceback)
if not ok then result.error = tostring(failure) end
local file = assert(io.open(os.getenv('CNCFS_RESULT'), 'w'))
file:write(vim.fn.json_encode(result))
file:close()
vim.cmd(ok and 'qall!' or 'cquit 1')
