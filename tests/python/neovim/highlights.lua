-- A headless Neovim session with a writer's set-up (KOBU_SETUP, a Lua file):
-- opens a document (KOBU_DOCUMENT), waits until the language server has
-- published its diagnostics, and prints as one line of JSON the captures
-- that the highlighter finds at each position of KOBU_POSITIONS
-- ("name=row:column,...", bytes from 0), each with the highlight group that
-- its colour comes from, outermost first.

local timeout = 20000

local function report(answer)
  io.stdout:write(vim.fn.json_encode(answer) .. "\n")
end

local function captures_at(buffer, row, column)
  local highlighter = vim.treesitter.highlighter.active[buffer]
  assert(highlighter, "the buffer has no tree-sitter highlighter")
  local found = {}
  -- Injected trees come after the tree they are injected in, as the
  -- highlighter draws them.
  highlighter.tree:for_each_tree(function(tree, language_tree)
    local query = highlighter:get_query(language_tree:lang())
    if not query:query() then
      return
    end
    for id, node in query:query():iter_captures(tree:root(), buffer, row, row + 1) do
      local start_row, start_column, end_row, end_column = node:range()
      local started = start_row < row or (start_row == row and start_column <= column)
      local open = end_row > row or (end_row == row and end_column > column)
      local name = query:query().captures[id]
      if started and open and name:sub(1, 1) ~= "_" then
        local group = vim.fn.synIDattr(vim.fn.synIDtrans(query.hl_cache[id]), "name")
        table.insert(found, { capture = name, group = group })
      end
    end
  end, true)
  return found
end

local function main()
  local published = false
  local publish = vim.lsp.handlers["textDocument/publishDiagnostics"]
  vim.lsp.handlers["textDocument/publishDiagnostics"] = function(...)
    published = true
    return publish(...)
  end

  dofile(os.getenv("KOBU_SETUP"))
  vim.cmd("edit " .. vim.fn.fnameescape(os.getenv("KOBU_DOCUMENT")))
  local buffer = vim.api.nvim_get_current_buf()
  assert(vim.wait(timeout, function() return published end, 20), "the language server published no diagnostics")

  local answer = { filetype = vim.bo[buffer].filetype, captures = {} }
  for name, row, column in os.getenv("KOBU_POSITIONS"):gmatch("(%w+)=(%d+):(%d+)") do
    answer.captures[name] = captures_at(buffer, tonumber(row), tonumber(column))
  end
  report(answer)
end

local ok, failure = pcall(main)
if not ok then
  report({ failure = tostring(failure) })
  vim.cmd("cquit 1")
end
vim.cmd("qa!")
