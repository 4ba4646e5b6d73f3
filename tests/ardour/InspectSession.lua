-- Opens a snapshot as a user reopens a project, prints the latency Ardour compensates on
-- the track that carries Lumbrel and the controls it offers for automation (as its menus
-- list them, without those it hides), and saves what it opened as another snapshot, so the
-- test can read back the plug-in state Ardour restored:
--   ardour7-lua InspectSession.lua FOLDER SNAPSHOT COPY-NAME
local folder, snapshot, copy = arg[1], arg[2], arg[3]

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (AudioEngine:start (false) == 0, "the dummy audio engine did not start")
assert (load_session (folder, snapshot), "the session did not open")

-- A plug-in reports its latency once it runs (an LV2 through its latency port).
ARDOUR.LuaAPI.usleep (500000)
local main = Session:route_by_name ("Main")
assert (not main:isnil (), "no track Main")
print ("latency " .. main:signal_latency ())

local lumbrel = main:nth_plugin (0):to_automatable ()
for parameter in lumbrel:all_automatable_params ():iter () do
	local control = lumbrel:automation_control (parameter, false)
	if not control:isnil () and control:name () ~= "hidden" then
		print ("shows " .. control:name ())
	end
end

Session:save_state (copy, false, false, false, false, false)
close_session ()
