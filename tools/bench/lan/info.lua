-- wrk script: GET /api/wifi/info as the collaborator's page asks it.
function request()
  return wrk.format("GET", "/api/wifi/info", { ["Accept"] = "application/json" })
end
