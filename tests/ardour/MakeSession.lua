-- Builds the session the Ardour host test exports, with Ardour's own headless Lua tool:
--   ardour7-lua MakeSession.lua FOLDER NAME PLUGIN-ID lv2|vst3
-- Two stereo tracks: "Main" with Lumbrel inserted before its fader, and "Key", whose output
-- feeds Lumbrel's sidechain and nothing else. The test puts the audio files on the tracks
-- and Lumbrel's state into the saved session.
local folder, name, id, kind = arg[1], arg[2], arg[3], arg[4]

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (AudioEngine:start (false) == 0, "the dummy audio engine did not start")
assert (create_session (folder, name, 48000), "no session made in " .. folder)

local function stereoTrack (trackName)
	return Session:new_audio_track (2, 2, nil, 1, trackName, ARDOUR.PresentationInfo.max_order,
	                                ARDOUR.TrackMode.Normal, true, false):front ()
end

local main = stereoTrack ("Main")
local key = stereoTrack ("Key")

local plugin = ARDOUR.LuaAPI.new_plugin (Session, id, kind == "vst3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2, "")
assert (not plugin:isnil (), "Ardour does not find the plug-in " .. id)
assert (main:add_processor_by_index (plugin, 0, nil, true) == 0, "the plug-in was not inserted")

-- The sidechain as Ardour's pin dialog wires it: a send on the key track, before its
-- fader, into the plug-in's sidechain input. The key track itself goes nowhere.
assert (main:add_sidechain (plugin), "no sidechain input")
local sidechain = plugin:to_insert ():sidechain_input ()
local send = ARDOUR.LuaAPI.new_send (Session, key, key:amp ())
assert (not send:isnil (), "no send on the key track")
local sendOutput = send:to_send ():output ()
for c = 0, 1 do
	assert (sendOutput:audio (c):connect (sidechain:audio (c):name ()) == 0, "sidechain not connected")
end
key:output ():disconnect_all (nil)

Session:save_state ("", false, false, false, false, false)
close_session ()
print ("session made")
