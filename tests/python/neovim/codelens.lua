-- A headless Neovim session: attaches `kobu serve` (KOBU_BIN) to a document
-- (KOBU_DOCUMENT) of a project (KOBU_ROOT), fetches its code lenses and runs
-- the one on the first line twice: with no handler of the lens's command,
-- then with the handler that the README gives (KOBU_HANDLER, Lua). Prints one
-- line of JSON: the lenses' titles, what Neovim said the first time, and the
-- quickfix list the handler filled.

local timeout = 20000

local function main()
  vim.cmd("edit " .. vim.fn.fnameescape(os.getenv("KOBU_DOCUMENT")))
  local buffer = vim.api.nvim_get_current_buf()
  local client = vim.lsp.start_client({
    name = "kobu",
    cmd = { os.getenv("KOBU_BIN"), "serve" },
    root_dir = os.getenv("KOBU_ROOT"),
  })
  vim.lsp.buf_attach_client(buffer, client)
  assert(vim.wait(timeout, function() return vim.lsp.get_client_by_id(client).initialized end, 20),
    "the server did not initialise")

  vim.lsp.codelens.refresh()
  assert(vim.wait(timeout, function() return #vim.lsp.codelens.get(buffer) > 0 end, 20), "no code lenses")
  local titles = {}
  for _, lens in ipairs(vim.lsp.codelens.get(buffer)) do
    table.insert(titles, lens.command and lens.command.title or vim.NIL)
  end

  local notified = {}
  vim.notify = function(message) table.insert(notified, message) end
  vim.api.nvim_win_set_cursor(0, { 1, 0 })
  vim.lsp.codelens.run()

  assert(loadstring(os.getenv("KOBU_HANDLER")))()
  vim.lsp.codelens.run()
  assert(vim.wait(timeout, function() return #vim.fn.getqflist() > 0 end, 20), "the quickfix list stayed empty")
  local places = {}
  for _, item in ipairs(vim.fn.getqflist()) do
    table.insert(places, { line = item.lnum, column = item.col, text = item.text })
  end
  io.stdout:write(vim.fn.json_encode({ titles = titles, notified = notified, places = places }) .. "\n")
end

local ok, failure = pcall(main)
if not ok then
  io.stderr:write(tostring(failure) .. "\n")
  vim.cmd("cquit 1")
end
vim.cmd("qa!")
