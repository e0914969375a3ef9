-- A small JSON reader for the login answers (the client's API has none). decode(text) returns the value, or
-- nil and a message naming the offset at fault; it never raises on any input. Objects become tables with
-- string keys, arrays sequences, null the value `json.null`.
local json = { null = setmetatable({}, { __tostring = function() return 'null' end }) }

-- Deeper nesting than any login answer has is refused rather than recursed into.
local MaxDepth = 32

local escapes = { ['"'] = '"', ['\\'] = '\\', ['/'] = '/', b = '\b', f = '\f', n = '\n', r = '\r', t = '\t' }

local function utf8Char(code)
  if code < 0x80 then return string.char(code) end
  if code < 0x800 then
    return string.char(0xC0 + math.floor(code / 0x40), 0x80 + code % 0x40)
  end
  if code < 0x10000 then
    return string.char(0xE0 + math.floor(code / 0x1000), 0x80 + math.floor(code / 0x40) % 0x40, 0x80 + code % 0x40)
  end
  return string.char(0xF0 + math.floor(code / 0x40000), 0x80 + math.floor(code / 0x1000) % 0x40,
    0x80 + math.floor(code / 0x40) % 0x40, 0x80 + code % 0x40)
end

local Reader = {}
Reader.__index = Reader

function Reader:fail(message)
  error({ json = string.format('%s at offset %d', message, self.at - 1) }, 0)
end

function Reader:skipBlanks()
  self.at = self.text:find('[^ \t\r\n]', self.at) or #self.text + 1
end

function Reader:string()
  local parts = {}
  local at = self.at + 1
  while true do
    local stop = self.text:find('["\\%c]', at)
    if not stop then self.at = #self.text + 1 self:fail('unterminated string') end
    parts[#parts + 1] = self.text:sub(at, stop - 1)
    local c = self.text:sub(stop, stop)
    if c == '"' then
      self.at = stop + 1
      return table.concat(parts)
    elseif c == '\\' then
      local e = self.text:sub(stop + 1, stop + 1)
      if e == 'u' then
        local hex = self.text:sub(stop + 2, stop + 5)
        if not hex:match('^%x%x%x%x$') then self.at = stop self:fail('bad \\u escape') end
        local code = tonumber(hex, 16)
        at = stop + 6
        -- A surrogate pair makes one character.
        if code >= 0xD800 and code <= 0xDBFF and self.text:sub(at, at + 1) == '\\u' then
          local low = tonumber(self.text:sub(at + 2, at + 5):match('^%x%x%x%x$') or '', 16)
          if low and low >= 0xDC00 and low <= 0xDFFF then
            code = 0x10000 + (code - 0xD800) * 0x400 + (low - 0xDC00)
            at = at + 6
          end
        end
        parts[#parts + 1] = utf8Char(code)
      elseif escapes[e] then
        parts[#parts + 1] = escapes[e]
        at = stop + 2
      else
        self.at = stop
        self:fail('bad escape')
      end
    else
      self.at = stop
      self:fail('control character in string')
    end
  end
end

function Reader:number()
  local text = self.text:match('^-?%d+%.?%d*[eE]?[-+]?%d*', self.at)
  local value = text and tonumber(text)
  if not value then self:fail('bad number') end
  self.at = self.at + #text
  return value
end

function Reader:value(depth)
  if depth > MaxDepth then self:fail('nesting too deep') end
  self:skipBlanks()
  local c = self.text:sub(self.at, self.at)
  if c == '{' then
    local object = {}
    self.at = self.at + 1
    self:skipBlanks()
    if self.text:sub(self.at, self.at) == '}' then self.at = self.at + 1 return object end
    while true do
      self:skipBlanks()
      if self.text:sub(self.at, self.at) ~= '"' then self:fail('expected a member name') end
      local key = self:string()
      self:skipBlanks()
      if self.text:sub(self.at, self.at) ~= ':' then self:fail("expected ':'") end
      self.at = self.at + 1
      object[key] = self:value(depth + 1)
      self:skipBlanks()
      local next = self.text:sub(self.at, self.at)
      self.at = self.at + 1
      if next == '}' then return object end
      if next ~= ',' then self.at = self.at - 1 self:fail("expected ',' or '}'") end
    end
  elseif c == '[' then
    local array = {}
    self.at = self.at + 1
    self:skipBlanks()
    if self.text:sub(self.at, self.at) == ']' then self.at = self.at + 1 return array end
    while true do
      array[#array + 1] = self:value(depth + 1)
      self:skipBlanks()
      local next = self.text:sub(self.at, self.at)
      self.at = self.at + 1
      if next == ']' then return array end
      if next ~= ',' then self.at = self.at - 1 self:fail("expected ',' or ']'") end
    end
  elseif c == '"' then
    return self:string()
  elseif c == '-' or c:match('%d') then
    return self:number()
  end
  for word, result in pairs({ ['true'] = true, ['false'] = false, ['null'] = json.null }) do
    if self.text:sub(self.at, self.at + #word - 1) == word then
      self.at = self.at + #word
      return result
    end
  end
  self:fail(c == '' and 'unexpected end' or 'unexpected character')
end

function json.decode(text)
  if type(text) ~= 'string' then return nil, 'not a text' end
  local reader = setmetatable({ text = text, at = 1 }, Reader)
  local ok, result = pcall(function()
    local value = reader:value(1)
    reader:skipBlanks()
    if reader.at <= #text then reader:fail('text after the value') end
    return value
  end)
  if ok then return result end
  if type(result) == 'table' and result.json then return nil, result.json end
  return nil, tostring(result)
end

return json
