-- wrk script: authenticated POST /api/wifi/mutate, a new op_uuid for every request
-- (so every request is a real change), over 50 records.
local token = os.getenv("KOVARI_BENCH_TOKEN")
local counter = 0
local threads = 0

function setup(thread)
  threads = threads + 1
  thread:set("tid", threads)
end

function request()
  counter = counter + 1
  local body = string.format(
    '{"op_uuid":"bench-%d-%d-%d","type":"upsert","table":"fiches_reparations",' ..
    '"record":{"id":"r-%d","appareil":"Téléviseur","montant":%d},"force":false}',
    tid, os.time(), counter, counter % 50, counter)
  return wrk.format("POST", "/api/wifi/mutate",
    { ["Authorization"] = "Bearer " .. token, ["Content-Type"] = "application/json" }, body)
end

function response(status, headers, body)
  if status ~= 200 then
    io.stderr:write("unexpected status " .. status .. ": " .. body .. "\n")
  end
end
