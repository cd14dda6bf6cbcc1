-- A headless Neovim session with `kobu serve` on a project: completes through
-- the LSP omnifunc (which sends no completion context), then changes a
-- document on disk, tells the server through the watched-files notification
-- (Neovim 0.7 watches no files of its own) and asks for a definition. Each
-- answer is printed as one line of JSON. The environment names the command
-- (KOBU_BIN), the project folder (KOBU_ROOT), the document (KOBU_DOCUMENT),
-- the cursor for completion and the position for the definition
-- (KOBU_COMPLETE_AT, KOBU_DEFINITION_AT, as "line:character"), and the file to
-- change with its new text (KOBU_CHANGED, KOBU_CHANGED_TEXT).

local timeout = 20000

local function position(variable)
  local line, character = os.getenv(variable):match("^(%d+):(%d+)$")
  return { line = tonumber(line), character = tonumber(character) }
end

local function report(answer)
  io.stdout:write(vim.fn.json_encode(answer) .. "\n")
end

local function main()
  vim.cmd("edit " .. vim.fn.fnameescape(os.getenv("KOBU_DOCUMENT")))
  local buffer = vim.api.nvim_get_current_buf()

  local published = false
  local publish = vim.lsp.handlers["textDocument/publishDiagnostics"]
  vim.lsp.handlers["textDocument/publishDiagnostics"] = function(...)
    published = true
    return publish(...)
  end
  local client_id = vim.lsp.start_client({
    name = "kobu",
    cmd = { os.getenv("KOBU_BIN"), "serve" },
    root_dir = os.getenv("KOBU_ROOT"),
  })
  vim.lsp.buf_attach_client(buffer, client_id)
  assert(vim.wait(timeout, function() return published end, 20), "no diagnostics were published")

  -- The omnifunc fills the insert-mode menu through complete(); headless,
  -- the session stands in insert mode and catches the items.
  local completed = nil
  vim.fn.mode = function() return "i" end
  vim.fn.complete = function(_, items) completed = items end
  local at = position("KOBU_COMPLETE_AT")
  vim.api.nvim_win_set_cursor(0, { at.line + 1, at.character })
  local start = vim.lsp.omnifunc(1, "")
  local line = vim.api.nvim_get_current_line()
  vim.lsp.omnifunc(0, line:sub(start + 1, at.character))
  assert(vim.wait(timeout, function() return completed ~= nil end, 20), "no completion items")
  local words = {}
  for _, item in ipairs(completed) do table.insert(words, item.word) end
  report({ method = "omnifunc", words = words })

  local changed = os.getenv("KOBU_CHANGED")
  local file = assert(io.open(changed, "w"))
  file:write(os.getenv("KOBU_CHANGED_TEXT"))
  file:close()
  local client = vim.lsp.get_client_by_id(client_id)
  client.notify("workspace/didChangeWatchedFiles", { changes = { { uri = vim.uri_from_fname(changed), type = 2 } } })

  local params = { textDocument = vim.lsp.util.make_text_document_params(buffer), position = position("KOBU_DEFINITION_AT") }
  local answers, failure = vim.lsp.buf_request_sync(buffer, "textDocument/definition", params, timeout)
  local answer = answers and answers[client_id] or { error = failure }
  report({ method = "textDocument/definition", result = answer.result or vim.NIL, error = answer.error or vim.NIL })
  vim.lsp.stop_client(client_id)
end

local ok, failure = pcall(main)
if not ok then
  report({ failure = tostring(failure) })
  vim.cmd("cquit 1")
end
vim.cmd("qa!")
