-- A headless Neovim session: attaches `kobu serve` to one document of a Kobu
-- project, asks for a hover and a definition, and prints each answer as one
-- line of JSON. The environment names the command (KOBU_BIN), the document
-- (KOBU_DOCUMENT), its project folder (KOBU_ROOT) and the two positions
-- (KOBU_HOVER_AT, KOBU_DEFINITION_AT, as "line:character").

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

  -- Diagnostics are published once the server holds the opened document.
  local published = false
  local publish = vim.lsp.handlers["textDocument/publishDiagnostics"]
  vim.lsp.handlers["textDocument/publishDiagnostics"] = function(...)
    published = true
    return publish(...)
  end

  local client = vim.lsp.start_client({
    name = "kobu",
    cmd = { os.getenv("KOBU_BIN"), "serve" },
    root_dir = os.getenv("KOBU_ROOT"),
  })
  vim.lsp.buf_attach_client(buffer, client)
  assert(vim.wait(timeout, function() return published end, 20), "no diagnostics were published")

  for _, request in ipairs({
    { "textDocument/hover", "KOBU_HOVER_AT" },
    { "textDocument/definition", "KOBU_DEFINITION_AT" },
  }) do
    local method, at = request[1], request[2]
    local params = { textDocument = vim.lsp.util.make_text_document_params(buffer), position = position(at) }
    local answers, failure = vim.lsp.buf_request_sync(buffer, method, params, timeout)
    local answer = answers and answers[client] or { error = failure }
    report({ method = method, result = answer.result or vim.NIL, error = answer.error or vim.NIL })
  end
  vim.lsp.stop_client(client)
end

local ok, failure = pcall(main)
if not ok then
  report({ failure = tostring(failure) })
  vim.cmd("cquit 1")
end
vim.cmd("qa!")
