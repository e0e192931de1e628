-- Drives one Ardour session through Ardour's Lua session runner, headless, on the Dummy audio
-- backend. The steps come one per line in VYX_STEPS; what the tests read is printed as
-- tab-separated lines that start with "vyx".
--
--   new                 create the session VYX_SESSION: one stereo track "T" that monitors its
--                       input (the backend's constant +0.5 generator) through the plug-in
--   open                open the session VYX_SESSION
--   preset NAME         load the preset called NAME (a factory preset or a user's)
--   save-preset NAME    save the plug-in's current settings as the user preset NAME
--   set INDEX VALUE     set control INDEX to VALUE, as Ardour's Lua API takes it (0 to 1 here)
--   disable             disable the insert, which Ardour does through the plug-in's bypass
--   params              print each control: index, label, value, lower, upper, default, toggled
--   presets             print the factory presets by their index
--   save                save the session
--   export DIR LENGTH   export LENGTH samples from the session start as a WAV file into DIR
--   record SECONDS      record the input onto T from the session start for SECONDS, then have T
--                       play what it recorded: it monitors its disk, so that it is silent while
--                       the transport stands
--   exit                remove the plug-in from its track, then end the process without closing
--                       the session where Ardour allows it (see below)
--
-- Without "exit", the session is closed at the end.

local plugin_name = "VYX TREMOLO"
local session_dir = os.getenv ("VYX_SESSION")
local rate = 48000

local function emit (...)
	local fields = { "vyx" }
	for _, v in ipairs ({ ... }) do fields[#fields + 1] = tostring (v) end
	print (table.concat (fields, "\t"))
	io.stdout:flush ()
end

local function fail (message)
	emit ("error", message)
	os.exit (3)
end

local function start_backend ()
	AudioEngine:set_backend ("None (Dummy)", "", "")
	AudioEngine:set_device_name ("DC -6dBFS (+.5)")
end

-- Waits until the engine has run a few cycles, so that what a step changed has been processed
-- and what the plug-in reports back has reached Ardour.
local function settle ()
	local start = AudioEngine:processed_samples ()
	for _ = 1, 200 do
		ARDOUR.LuaAPI.usleep (10000)
		if AudioEngine:processed_samples () - start >= 8 * 1024 then return end
	end
	fail ("the engine does not run")
end

-- Waits until CONDITION holds, failing with MESSAGE after 10 seconds.
local function wait_for (condition, message)
	for _ = 1, 1000 do
		if condition () then return end
		ARDOUR.LuaAPI.usleep (10000)
	end
	fail (message)
end

local track, insert = nil, nil
local exports = {} -- kept: see "exit"

local function plugin ()
	return insert:to_insert ():plugin (0)
end

-- No route group for a new track. Ardour 9 takes it as a shared pointer, an empty one made by
-- calling the class, and dies (SIGSEGV) when given nil; Ardour 7 and 8 take a plain pointer, nil,
-- and their class cannot be called.
local function no_route_group ()
	local callable, group = pcall (ARDOUR.RouteGroup)
	if callable then return group end
	return nil
end

local commands = {}

function commands.new ()
	start_backend ()
	if not create_session (session_dir, "daw", rate) then fail ("cannot create " .. session_dir) end
	track = Session:new_audio_track (2, 2, no_route_group (), 1, "T", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
	track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
	insert = ARDOUR.LuaAPI.new_plugin (Session, plugin_name, ARDOUR.PluginType.VST3, "")
	if insert:isnil () then fail ("Ardour does not know the plug-in") end
	if track:add_processor_by_index (insert, 0, nil, true) ~= 0 then fail ("cannot add the plug-in") end
	settle ()
end

function commands.open ()
	start_backend ()
	if not load_session (session_dir, "daw") then fail ("cannot open " .. session_dir) end
	-- A route, as Ardour 8 gives it: the track's own calls (playlist, for a recording) need it as
	-- a track.
	track = Session:route_by_name ("T"):to_track ()
	if track:isnil () then fail ("the track is missing") end
	insert = track:nth_plugin (0)
	if insert:isnil () then fail ("the plug-in is missing") end
	settle ()
end

function commands.preset (name)
	local record = plugin ():preset_by_label (name)
	if not record then fail ("no preset " .. name) end
	if not plugin ():load_preset (record) then fail ("cannot load preset " .. name) end
	settle ()
end

commands["save-preset"] = function (name)
	if not plugin ():save_preset (name).valid then fail ("cannot save the preset " .. name) end
end

function commands.set (args)
	local index, value = args:match ("^(%d+)%s+(%S+)$")
	if not ARDOUR.LuaAPI.set_processor_param (insert, tonumber (index), tonumber (value)) then
		fail ("cannot set control " .. args)
	end
	settle ()
end

function commands.disable ()
	insert:to_insert ():enable (false)
	settle ()
end

function commands.params ()
	local p = plugin ()
	for i = 0, p:parameter_count () - 1 do
		local descriptor = ARDOUR.ParameterDescriptor ()
		local _, refs = p:get_parameter_descriptor (i, descriptor)
		local d = refs[2]
		emit ("param", i, p:parameter_label (i), ARDOUR.LuaAPI.get_processor_param (insert, i, true),
		      d.lower, d.upper, d.normal, d.toggled)
	end
end

function commands.presets ()
	local p = plugin ()
	for i = 0, 15 do
		local record = p:preset_by_uri (string.format ("VST3-P:%s:%04d", p:unique_id (), i))
		if record then emit ("preset", i, record.label) end
	end
end

function commands.save ()
	if Session:save_state ("", false, false, false, false, false) ~= 0 then fail ("cannot save") end
end

function commands.export (args)
	local folder, length = args:match ("^(.+)%s+(%d+)$")
	local export = Session:simple_export ()
	exports[#exports + 1] = export
	if not export:set_preset ("6b1e3c52-7a0c-4d2e-9f1a-0c5d8e2b7a41") then fail ("no export preset") end
	export:set_folder (folder)
	export:set_range (0, tonumber (length))
	if not export:run_export () then fail ("the export failed") end
	emit ("exported", folder)
end

function commands.record (args)
	local length = tonumber (args) * rate
	local ui = ARDOUR.TransportRequestSource.TRS_UI
	local rec = track:rec_enable_control ()
	rec:set_value (1, PBD.GroupControlDisposition.NoGroup)
	Session:maybe_enable_record (false)
	Session:request_roll (ui)
	wait_for (function () return Session:actively_recording () and Session:transport_sample () >= length end,
	          "the recording does not run")
	-- The recording ends while the transport rolls, and the transport stops once the process
	-- thread has finished the capture. Ardour 7.3 finishes a capture on its process thread when
	-- recording ends, and on its butler thread when the transport stops; stopped together, the
	-- two now and then add it to the same list at once, and Ardour dies in its butler thread
	-- (DiskWriter::finish_capture), more often on a loaded machine.
	Session:disable_record (false, false)
	wait_for (function () return not Session:actively_recording () end, "the recording does not end")
	settle ()
	Session:request_stop (false, false, ui)
	-- The region appears once the capture has been written.
	wait_for (function () return Session:transport_stopped () and track:playlist ():region_list ():size () == 1 end,
	          "nothing was recorded")
	rec:set_value (0, PBD.GroupControlDisposition.NoGroup)
	Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ui)
	wait_for (function () return Session:transport_sample () == 0 end, "the transport does not return to the start")
	track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorDisk, PBD.GroupControlDisposition.NoGroup)
	settle ()
end

-- Ardour 7.3 corrupts its heap now and then when the objects that ran an export are destroyed
-- (when the session closes, or when Lua collects them), with or without any plug-in in the
-- session, and glibc aborts the process. A run that exports ends here instead: Ardour removes
-- and destroys the plug-in as it does when a user deletes it, and the process ends without
-- closing the session, the export objects still referenced. Ardour 8's Lua has no os.exit (nor
-- that fault): there the session closes after the plug-in has gone, as at the end of any run.
function commands.exit ()
	if track:remove_processor (insert, nil, true) ~= 0 then fail ("cannot remove the plug-in") end
	insert = nil
	collectgarbage ()
	settle ()
	if os.exit then
		emit ("done")
		io.stdout:flush ()
		os.exit (0)
	end
end

for line in (os.getenv ("VYX_STEPS") or ""):gmatch ("[^\n]+") do
	local command, args = line:match ("^(%S+)%s*(.*)$")
	if not commands[command] then fail ("unknown step " .. line) end
	emit ("step", line)
	commands[command] (args)
end
Session:close ()
emit ("done")
