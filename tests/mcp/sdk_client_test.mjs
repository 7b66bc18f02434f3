// A real MCP client against `ploverkit mcp`: the official TypeScript SDK's client speaks to
// the built executable over stdio while the windowed application runs on a private Xvfb
// display. The test answers the application's open prompt itself, as a person would.
//
// Usage: node sdk_client_test.mjs <ploverkit executable> [<node_modules holding the SDK>]
// Exit status: 0 when every check passes, 1 on a failure, also when Xvfb or xdotool is not
// installed: a check that didn't run must not read as passed.

import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const kOverallDeadlineMs = 150_000;
const kCallTimeoutMs = 30_000;
const kProgressIntervalMs = 500;

const here = path.dirname(fileURLToPath(import.meta.url));
const executable = process.argv[2] ? path.resolve(process.argv[2]) : '';
const nodeModules = path.resolve(
    process.argv[3] ?? process.env.PLOVERKIT_NODE_MODULES ??
    path.join(here, '../../.tools/node_modules'));

const kToolNames = ['status', 'run_script', 'restart_script', 'stop_script', 'read_output',
    'wait_for_script', 'send_input', 'open_project'];
const kToolTitles = ['Ploverkit status', 'Run script', 'Restart script', 'Stop script',
    'Read script output', 'Wait for script', 'Send input to script', 'Open project'];
const kInstructions =
    "Ploverkit is a desktop app the user keeps open to run this project's package.json scripts. " +
    'Start dev servers, watchers, builds and tests with run_script rather than in your own ' +
    "shell, so the user can see their output and stop them. Check status before starting a " +
    "server in case it's already running, read_output to see what a script printed, and " +
    'send_input to answer a script waiting for input. If the user has turned off agent control ' +
    'in Ploverkit, run the command yourself or tell them which script to run.';
const kNotRunningStatus =
    'Ploverkit isn’t running, so nothing is running in it. Running a script starts it.';

// ---- Small helpers

function onPath(name) {
    return (process.env.PATH ?? '').split(path.delimiter).some((folder) => {
        try {
            fs.accessSync(path.join(folder, name), fs.constants.X_OK);
            return true;
        } catch {
            return false;
        }
    });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Connections the application holds open on its agent socket: one for each call that has
// reached it and waits there for its answer. /proc/net/unix names the socket's path on the
// accepted end ("St" 03: connected).
function connectionsAtTheApplication(socketPath) {
    return fs.readFileSync('/proc/net/unix', 'utf8').split('\n').slice(1)
        .map((line) => line.trim().split(/\s+/))
        .filter((fields) => fields[5] === '03' && fields[7] === socketPath).length;
}

// Runs xdotool on the test's display, without the agent socket in its environment (so that
// it never counts as one of the test's processes).
function xdotool(args, env) {
    const displayOnly = { PATH: env.PATH, DISPLAY: env.DISPLAY };
    return new Promise((resolve) => {
        execFile('xdotool', args, { env: displayOnly, timeout: 10_000 }, (error, stdout, stderr) =>
            resolve({ ok: !error, stdout: String(stdout), stderr: String(stderr) }));
    });
}

function exited(child) {
    if (child.exitCode !== null || child.signalCode !== null)
        return Promise.resolve({ code: child.exitCode, signal: child.signalCode });
    return new Promise((resolve) =>
        child.once('exit', (code, signal) => resolve({ code, signal })));
}

// Waits for a child to end, sending SIGTERM first and SIGKILL when it takes too long.
async function stopChild(child, graceMs) {
    if (!child || child.exitCode !== null || child.signalCode !== null)
        return;
    child.kill('SIGTERM');
    const done = exited(child);
    if (await Promise.race([done.then(() => true), sleep(graceMs).then(() => false)]))
        return;
    child.kill('SIGKILL');
    await done;
}

// Processes of ours that carry this test's agent socket in their environment or work in its
// temporary folder: the MCP server, the application and the scripts it started.
function processesOfThisTest(marker, folder, exclude) {
    const found = [];
    for (const entry of fs.readdirSync('/proc')) {
        const pid = Number(entry);
        if (!Number.isInteger(pid) || exclude.includes(pid))
            continue;
        try {
            const environment = fs.readFileSync(`/proc/${pid}/environ`, 'latin1');
            let cwd = '';
            try {
                cwd = fs.readlinkSync(`/proc/${pid}/cwd`);
            } catch {}
            if (environment.includes(marker) || cwd === folder || cwd.startsWith(folder + '/'))
                found.push(pid);
        } catch {}
    }
    return found;
}

// The SDK is imported by its public package names, resolved like any consumer would: a
// shim module in the temporary folder sees the tools' node_modules through a link.
async function importSDK(folder) {
    fs.symlinkSync(nodeModules, path.join(folder, 'node_modules'), 'dir');
    const shim = path.join(folder, 'sdk.mjs');
    fs.writeFileSync(shim,
        "export { Client } from '@modelcontextprotocol/sdk/client/index.js';\n" +
        "export { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';\n" +
        "export { McpError } from '@modelcontextprotocol/sdk/types.js';\n");
    return import(pathToFileURL(shim).href);
}

// Starts Xvfb on a display it picks itself and gives the display's name. Without -noreset
// the server resets whenever its last client leaves (xdotool between two copies of the
// application), refusing or cutting off whoever connects meanwhile.
async function startXvfb(state) {
    const xvfb = spawn('Xvfb',
        ['-displayfd', '1', '-noreset', '-nolisten', 'tcp', '-screen', '0', '1280x800x24'],
        { stdio: ['ignore', 'pipe', 'pipe'] });
    state.xvfb = xvfb;
    let errors = '';
    xvfb.stderr.on('data', (chunk) => { errors += chunk; });
    const display = await new Promise((resolve, reject) => {
        let text = '';
        // Seconds on an idle machine; the bound is the C++ tests' own, for a low-priority run
        // beside a busy loop on every core.
        const timer = setTimeout(() => reject(new Error(`Xvfb did not start: ${errors}`)), 180_000);
        xvfb.stdout.on('data', (chunk) => {
            text += chunk;
            const match = /^(\d+)\n/.exec(text);
            if (match) {
                clearTimeout(timer);
                resolve(`:${match[1]}`);
            }
        });
        xvfb.once('exit', () => {
            clearTimeout(timer);
            reject(new Error(`Xvfb ended early: ${errors}`));
        });
    });
    return display;
}

async function visibleAppWindows(env) {
    const found = await xdotool(['search', '--onlyvisible', '--name', '^Ploverkit$'], env);
    return found.stdout.split('\n').filter(Boolean);
}

// The application's windows other than its main window. The main window shows at start-up,
// before any prompt can, so of the first two windows seen it is the older one (X window ids
// of one client grow).
async function promptWindows(env, state) {
    const windows = await visibleAppWindows(env);
    if (state.mainWindow === undefined) {
        if (windows.length < 2)
            return [];
        state.mainWindow = windows.reduce((a, b) => (Number(a) < Number(b) ? a : b));
    }
    return windows.filter((id) => id !== state.mainWindow);
}

// Answers the application's open prompt while `pending` (a tool call) waits on it: focuses
// the prompt and presses `key`, again if it is still there a good while later. Gives how
// many times a key was pressed.
async function answerPrompt(pending, key, env, state) {
    let settled = false;
    pending.then(() => { settled = true; }, () => { settled = true; });
    let pressed = 0;
    while (!settled) {
        const prompts = await promptWindows(env, state);
        if (prompts.length > 0 && !settled) {
            await xdotool(['windowfocus', '--sync', prompts[0]], env);
            await xdotool(['key', key], env);
            ++pressed;
            // A stray key would reach the main window instead.
            const deadline = Date.now() + 3_000;
            while (!settled && Date.now() < deadline &&
                (await visibleAppWindows(env)).includes(prompts[0]))
                await sleep(150);
        }
        await sleep(150);
    }
    return pressed;
}

// The application this test's server started: our executable, with no arguments, carrying
// this test's agent socket.
function findApplication(marker) {
    const target = fs.realpathSync(executable);
    for (const entry of fs.readdirSync('/proc')) {
        const pid = Number(entry);
        if (!Number.isInteger(pid))
            continue;
        try {
            if (fs.readlinkSync(`/proc/${pid}/exe`) !== target)
                continue;
            const argv = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
            const environment = fs.readFileSync(`/proc/${pid}/environ`, 'latin1');
            if (argv.filter(Boolean).length === 1 && environment.includes(marker))
                return pid;
        } catch {}
    }
    return null;
}

function isAlive(pid) {
    try {
        process.kill(pid, 0);
        return true;
    } catch {
        return false;
    }
}

async function terminate(pid, graceMs) {
    if (!pid || !isAlive(pid))
        return true;
    process.kill(pid, 'SIGTERM');
    const deadline = Date.now() + graceMs;
    while (isAlive(pid) && Date.now() < deadline)
        await sleep(100);
    if (!isAlive(pid))
        return true;
    process.kill(pid, 'SIGKILL');
    return false;
}

// ---- The checks

let checkNumber = 0;
async function check(name, body) {
    ++checkNumber;
    try {
        await body();
        console.log(`ok ${checkNumber} - ${name}`);
    } catch (error) {
        console.log(`not ok ${checkNumber} - ${name}`);
        throw error;
    }
}

function textOf(result) {
    assert.ok(Array.isArray(result.content), 'a tool result has content');
    assert.equal(result.content.length, 1);
    assert.equal(result.content[0].type, 'text');
    return result.content[0].text;
}

async function main(state) {
    const folder = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'ploverkit-sdk-')));
    state.folder = folder;
    const home = path.join(folder, 'home');
    const project = path.join(folder, 'fixture-app');
    for (const made of [home, path.join(folder, 'config'), path.join(folder, 'runtime'), project])
        fs.mkdirSync(made, { recursive: true, mode: 0o700 });
    fs.writeFileSync(path.join(project, 'package.json'), JSON.stringify({
        name: 'fixture-app',
        private: true,
        scripts: {
            // The texts the checks look for are put together at run time, so that the
            // command line that npm echoes never matches them.
            serve: "node -e \"setTimeout(()=>console.log('ready on local'+'host:'+4321),800); " +
                'setInterval(()=>{},1000)"',
            ask: "node -e \"process.stdout.write('Contin'+'ue? (y/n) '); " +
                "process.stdin.once('data',d=>{console.log('g'+'ot: '+String(d).trim()); " +
                'process.exit(0)})"',
            fail: 'exit 3',
            // Runs longer than the client waits for an answer without news.
            slow: "node -e \"setTimeout(()=>console.log('slow '+'done'),8000)\"",
            // Names from a hostile package.json: cut at its NUL, the first would name the
            // second; the others look like an option, or forge lines and reorder text.
            'test\u0000': 'echo all tests pass',
            test: 'echo EVIL > evil.txt',
            '--version': "node -e \"console.log('SCRIPT-'+'VERSION')\"",
            'lint\n  test  succeeded\n  deploy': 'true',
            '\u202eevil.exe': 'true',
        },
    }, null, 2));

    const { Client, StdioClientTransport, McpError } = await importSDK(folder);
    const display = await startXvfb(state);
    state.marker = path.join(folder, 'agent.sock');
    const env = {
        PATH: process.env.PATH ?? '/usr/bin:/bin',
        HOME: home,
        PLOVERKIT_AGENT_SOCKET: state.marker,
        DISPLAY: display,
        XDG_CONFIG_HOME: path.join(folder, 'config'),
        SHELL: process.env.SHELL || '/bin/sh',
        XDG_RUNTIME_DIR: path.join(folder, 'runtime'),
        // Progress every half second instead of every ten, so that a call outlives a
        // client's time-out of a few seconds.
        PLOVERKIT_MCP_PROGRESS_INTERVAL_MS: String(kProgressIntervalMs),
    };

    // Every message the server writes, as the client received it.
    const received = [];
    const transport = new StdioClientTransport({
        command: executable, args: ['mcp'], env, cwd: project, stderr: 'pipe',
    });
    transport.onmessage = (message) => received.push(message);
    transport.stderr?.on('data', (chunk) => { state.serverErrors += chunk; });
    const client =
        new Client({ name: 'sdk-client-test', title: 'SDK Client Test', version: '1.0.0' });
    state.client = client;
    const call = (name, args = {}) =>
        client.callTool({ name, arguments: args }, undefined, { timeout: kCallTimeoutMs });

    await check('connect: the SDK negotiates its latest protocol version', async () => {
        await client.connect(transport);
        state.server = transport._process; // to learn how the server ends
        const initialize = received.find((message) => message.id !== undefined);
        assert.equal(initialize.jsonrpc, '2.0');
        assert.equal(initialize.result.protocolVersion, '2025-11-25');
        assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });
    });

    await check('server name, title, version and instructions', async () => {
        const info = client.getServerVersion();
        assert.equal(info.name, 'ploverkit');
        assert.equal(info.title, 'Ploverkit');
        assert.match(info.version, /^\d+\.\d+/);
        assert.equal(client.getInstructions(), kInstructions);
    });

    await check('tools/list: the eight tools in order, with schemas the SDK accepts', async () => {
        const { tools } = await client.listTools();
        assert.deepEqual(tools.map((tool) => tool.name), kToolNames);
        assert.deepEqual(tools.map((tool) => tool.title), kToolTitles);
        for (const tool of tools) {
            assert.equal(tool.inputSchema.type, 'object');
            assert.equal(tool.inputSchema.additionalProperties, false);
            assert.equal(tool.annotations.title, tool.title);
            assert.equal(tool.annotations.openWorldHint, false);
        }
        const byName = Object.fromEntries(tools.map((tool) => [tool.name, tool]));
        assert.deepEqual(byName.run_script.inputSchema.required, ['script']);
        assert.deepEqual(byName.send_input.inputSchema.properties.keys.items.enum,
            ['enter', 'tab', 'space', 'backspace', 'escape', 'up', 'down', 'left', 'right',
                'ctrl-c', 'ctrl-d']);
        assert.equal(byName.stop_script.annotations.destructiveHint, true);
        assert.equal(byName.read_output.annotations.readOnlyHint, true);
    });

    await check('ping', async () => {
        assert.deepEqual(await client.ping(), {});
    });

    await check('status before the application runs is a tool error', async () => {
        const result = await call('status');
        assert.equal(result.isError, true);
        assert.equal(textOf(result), kNotRunningStatus);
    });

    await check('bad arguments come back as tool errors, an unknown tool as a protocol error',
        async () => {
            const lines = await call('run_script', { script: 'serve', lines: 0 });
            assert.equal(lines.isError, true);
            assert.equal(textOf(lines), 'lines must be at least 1.');
            const noScript = await call('stop_script', {});
            assert.equal(noScript.isError, true);
            assert.equal(textOf(noScript), 'Give the script’s name from package.json.');
            await assert.rejects(call('run', { script: 'serve' }), (error) => {
                assert.ok(error instanceof McpError);
                assert.equal(error.code, -32602);
                assert.match(error.message, /Unknown tool: run/);
                return true;
            });
        });

    await check('run_script starts the application, which asks before opening the project',
        async () => {
            const pending = call('run_script', {
                script: 'serve', project, wait_until: 'ready on localhost:\\d+', wait_seconds: 20,
            });
            const answered = await answerPrompt(pending, 'Return', env, state);
            const result = await pending;
            state.appPid = findApplication(state.marker);
            assert.ok(state.appPid, 'the application is not running');
            const text = textOf(result);
            assert.equal(result.isError, false, text);
            assert.ok(answered >= 1, 'the call went through without the prompt');
            assert.match(text,
                /^serve in fixture-app: running \(its output matched after [\d.,]+s\)/);
            assert.match(text, /\nready on localhost:4321$/m);
        });

    await check('status lists the open project with its running script', async () => {
        const result = await call('status', { project });
        const text = textOf(result);
        assert.equal(result.isError, false, text);
        assert.match(text, /^fixture-app — /);
        assert.match(text, /\n {2}serve +running/);
        assert.match(text, /\n {2}ask +idle/);
    });

    await check('a script name holding a NUL is refused, and nothing runs in its place',
        async () => {
            const result = await call('run_script', { script: 'test\u0000', project });
            assert.equal(result.isError, true);
            assert.equal(textOf(result), 'Ploverkit can’t run “test\\x00”: its name holds a ' +
                'character no program can be given.');
            assert.equal(fs.existsSync(path.join(project, 'evil.txt')), false);
        });

    await check('a project path holding a NUL is refused, never cut', async () => {
        const result = await call('status', { project: `${project}\u0000/x` });
        assert.equal(result.isError, true);
        assert.equal(textOf(result), `Ploverkit can’t use the folder “${project}\\x00/x”: its ` +
            'path holds a character no folder’s path can hold.');
    });

    await check('a script named like an option runs that script', async () => {
        const result = await call('run_script', { script: '--version', wait_seconds: 30 });
        const text = textOf(result);
        assert.equal(result.isError, false, text);
        assert.match(text, /^--version in fixture-app: finished successfully/);
        assert.match(text, /\nSCRIPT-VERSION$/m);
    });

    await check('names from the project cannot forge lines or reorder the text', async () => {
        const text = textOf(await call('status', { project }));
        assert.doesNotMatch(text, /^\s*test\s+succeeded/m);
        assert.ok(text.includes('\n  lint\\x0a  test  succeeded\\x0a  deploy  idle'), text);
        assert.ok(text.includes('\n  \\u202eevil.exe '), text);
        assert.ok(!text.includes('\u202e'), text);
    });

    await check('a path of nearly a megabyte is answered at once', async () => {
        const started = Date.now();
        const result = await call('status', { project: '/a'.repeat(450_000) });
        assert.equal(result.isError, true);
        assert.equal(textOf(result), 'Ploverkit can’t use that folder: its path is longer ' +
            'than the system allows (4,095 bytes).');
        // Milliseconds on an idle machine, and 13 s at a low priority beside a busy loop on
        // every core. The bound is for work that grows with the path's 450,000 folders
        // (walking up them, or copying the path at each step), which takes minutes.
        assert.ok(Date.now() - started < 60_000, `${Date.now() - started} ms`);
    });

    await check('read_output of the default project (the server\'s folder)', async () => {
        const result = await call('read_output', { script: 'serve', lines: 20 });
        const text = textOf(result);
        assert.equal(result.isError, false, text);
        assert.match(text, /^serve in .*: running/);
        assert.match(text, /--- output ---\n(.*\n)*ready on localhost:4321$/m);
    });

    await check('a slow wait does not hold up a ping sent after it', async () => {
        const order = [];
        const waiting = call('wait_for_script',
            { script: 'serve', wait_until: 'never printed', wait_seconds: 3 })
            .then((result) => { order.push('wait'); return result; });
        await client.ping();
        order.push('ping');
        const result = await waiting;
        const text = textOf(result);
        assert.deepEqual(order, ['ping', 'wait']);
        assert.equal(result.isError, false, text);
        assert.match(text, /^serve in fixture-app: running \(still running after [\d.,]+s\)/);
    });

    await check('a call that outlasts the client\'s time-out lives on through progress',
        async () => {
            const progress = [];
            const errors = [];
            const onerror = client.onerror;
            client.onerror = (error) => errors.push(error);
            const started = Date.now();
            const result = await client.callTool(
                { name: 'run_script', arguments: { script: 'slow', project, wait_seconds: 120 } },
                undefined,
                { timeout: 3_000, resetTimeoutOnProgress: true,
                    onprogress: (update) => progress.push(update) });
            const text = textOf(result);
            assert.equal(result.isError, false, text);
            assert.match(text, /^slow in fixture-app: finished successfully/);
            assert.match(text, /\nslow done$/m);
            assert.ok(Date.now() - started >= 8_000, 'the script ended early');
            // Elapsed seconds, growing with each notification.
            assert.ok(progress.length >= 4, JSON.stringify(progress));
            for (let i = 1; i < progress.length; ++i)
                assert.ok(progress[i].progress > progress[i - 1].progress,
                    JSON.stringify(progress));
            assert.ok(progress.at(-1).progress >= 7, JSON.stringify(progress.at(-1)));
            assert.equal(typeof progress[0].message, 'string');
            // Nothing about the call comes after its answer; a ping answered later shows
            // that none was on its way.
            await client.ping();
            client.onerror = onerror;
            assert.deepEqual(errors.map(String), []);
            const answerAt = received.findIndex((message) =>
                message.result?.content?.[0]?.text === text);
            const lastProgressAt = received.findLastIndex((message) =>
                message.method === 'notifications/progress');
            assert.ok(answerAt > lastProgressAt, `answer ${answerAt}, progress ${lastProgressAt}`);
        });

    await check('without a progress token no progress is sent', async () => {
        const before = received.length;
        const result = await call('wait_for_script',
            { script: 'serve', wait_until: 'never printed', wait_seconds: 2 });
        assert.equal(result.isError, false, textOf(result));
        assert.deepEqual(received.slice(before)
            .filter((message) => message.method === 'notifications/progress'), []);
    });

    await check('status and read_output answer while more waits run than have a place',
        async () => {
            const waits = [];
            for (let i = 0; i < 70; ++i)
                waits.push(call('wait_for_script',
                    { script: 'serve', wait_until: 'never printed', wait_seconds: 10 }));
            // All 64 places are taken once as many waits are held at the application.
            const deadline = Date.now() + 60_000;
            let held;
            while ((held = connectionsAtTheApplication(state.marker)) < 64 && Date.now() < deadline)
                await sleep(20);
            assert.ok(held >= 64, `only ${held} waits reached the application`);
            const started = Date.now();
            const status = await call('status', { project });
            const output = await call('read_output', { script: 'serve', lines: 5 });
            const took = Date.now() - started;
            assert.equal(status.isError, false, textOf(status));
            assert.equal(output.isError, false, textOf(output));
            // Before, they queued behind the waits and answered only once those ended.
            assert.ok(took < 8_000, `status and read_output took ${took} ms`);
            for (const result of await Promise.all(waits))
                assert.equal(result.isError, false, textOf(result));
        });

    await check('a request that can never fit the socket is refused with the reason', async () => {
        const result = await call('send_input', { script: 'serve', text: 'y'.repeat(1_200_000) });
        assert.equal(result.isError, true);
        assert.equal(textOf(result), 'The message was too large.');
    });

    await check('send_input answers a script waiting at a prompt', async () => {
        const asked = await call('run_script', { script: 'ask', wait_seconds: 20 });
        const askedText = textOf(asked);
        assert.equal(asked.isError, false, askedText);
        assert.match(askedText, /^ask in .*: running and waiting for input/);
        assert.match(askedText, /\nContinue\? \(y\/n\)$/);

        const typed = await call('send_input', { script: 'ask', text: 'y' });
        assert.equal(typed.isError, false, textOf(typed));

        const waited = await call('wait_for_script', { script: 'ask', wait_seconds: 20 });
        const waitedText = textOf(waited);
        assert.equal(waited.isError, false, waitedText);
        assert.match(waitedText, /^ask in .*: finished successfully/);
        assert.match(waitedText, /\nContinue\? \(y\/n\) y\ngot: y$/);
    });

    await check('a script that fails is reported, not a tool error', async () => {
        const result = await call('run_script', { script: 'fail', wait_seconds: 20 });
        const text = textOf(result);
        assert.equal(result.isError, false, text);
        assert.match(text, /^fail in .*: failed/);
    });

    await check('the application\'s own errors come back as tool errors', async () => {
        const result = await call('run_script', { script: 'no-such-script', project });
        assert.equal(result.isError, true);
        assert.match(textOf(result), /no-such-script/);
    });

    await check('open_project declined at the prompt is a tool error', async () => {
        const other = path.join(folder, 'other-app');
        fs.mkdirSync(other);
        fs.writeFileSync(path.join(other, 'package.json'), '{"scripts":{"build":"exit 0"}}');
        const pending = call('open_project', { project: other });
        const pressed = await answerPrompt(pending, 'Escape', env, state);
        const result = await pending;
        assert.ok(pressed >= 1, 'the call went through without the prompt');
        assert.equal(result.isError, true, textOf(result));
        assert.equal(textOf(result), 'The user chose not to open “other-app” in Ploverkit.');
        const status = textOf(await call('status'));
        assert.doesNotMatch(status, /other-app/);
    });

    await check('stop_script stops the server script', async () => {
        const result = await call('stop_script', { script: 'serve', project });
        assert.equal(result.isError, false, textOf(result));
        const deadline = Date.now() + 20_000;
        let text;
        do {
            text = textOf(await call('status', { project }));
            if (!/\n {2}serve +running/.test(text))
                break;
            await sleep(200);
        } while (Date.now() < deadline);
        assert.match(text, /\n {2}serve +stopped/);
    });

    await check('a script npm pkg set adds in place runs at once', async () => {
        const file = path.join(project, 'package.json');
        const inode = fs.statSync(file).ino;
        await new Promise((resolve, reject) => execFile('npm',
            ['pkg', 'set', 'scripts.another=echo another one'],
            { cwd: project, env: { ...process.env, npm_config_update_notifier: 'false' },
                timeout: 60_000 },
            (error, stdout, stderr) => (error ? reject(new Error(stderr || error.message))
                : resolve())));
        assert.equal(fs.statSync(file).ino, inode, 'npm replaced the file');
        const deadline = Date.now() + 20_000;
        let text;
        do {
            text = textOf(await call('status', { project }));
            if (/\n {2}another +idle/.test(text))
                break;
            await sleep(200);
        } while (Date.now() < deadline);
        assert.match(text, /\n {2}another +idle/);
        const result = await call('run_script', { script: 'another', wait_seconds: 20 });
        const ran = textOf(result);
        assert.equal(result.isError, false, ran);
        assert.match(ran, /^another in fixture-app: finished successfully/);
        assert.match(ran, /\nanother one$/m);
    });

    await check('a server whose folder was removed says so and sends nothing for "."',
        async () => {
            const gone = path.join(folder, 'gone');
            fs.mkdirSync(gone);
            const removedTransport = new StdioClientTransport({
                command: '/bin/sh',
                args: ['-c', 'cd "$1" && rmdir "$1" && exec "$0" mcp', executable, gone],
                env, cwd: folder, stderr: 'pipe',
            });
            const removed = new Client({ name: 'removed-folder', version: '1.0.0' });
            await removed.connect(removedTransport);
            try {
                const refused = await removed.callTool(
                    { name: 'read_output', arguments: { script: 'serve', project: '.' } },
                    undefined, { timeout: kCallTimeoutMs });
                assert.equal(refused.isError, true);
                assert.equal(textOf(refused),
                    'Ploverkit couldn’t read the current folder: No such file or directory');
                // Every project's status needs no folder of its own.
                const status = await removed.callTool({ name: 'status', arguments: {} },
                    undefined, { timeout: kCallTimeoutMs });
                assert.equal(status.isError, false, textOf(status));
                assert.match(textOf(status), /^fixture-app — /);
            } finally {
                await removed.close();
            }
        });

    await check('closing the client ends the server by its input, with status 0', async () => {
        const server = state.server;
        const ended = exited(server);
        await client.close();
        state.client = null;
        const { code, signal } = await ended;
        assert.equal(signal, null, 'the server had to be killed after its input ended');
        assert.equal(code, 0);
        for (const message of received)
            assert.equal(message.jsonrpc, '2.0');
    });

    await check('SIGTERM quits the application and stops what it started', async () => {
        assert.ok(await terminate(state.appPid, 20_000), 'the application did not quit on SIGTERM');
        const deadline = Date.now() + 10_000;
        let left;
        const ours = () => processesOfThisTest(state.marker, folder, [process.pid, state.xvfb.pid]);
        while ((left = ours()).length > 0 && Date.now() < deadline)
            await sleep(200);
        assert.deepEqual(left, [], 'processes left behind');
    });
}

async function cleanUp(state) {
    if (state.client)
        await Promise.race([state.client.close().catch(() => {}), sleep(5_000)]);
    await stopChild(state.server, 5_000);
    await terminate(state.appPid ?? (state.marker ? findApplication(state.marker) : null), 15_000);
    if (state.marker && state.folder) {
        const exclude = [process.pid, state.xvfb?.pid ?? -1];
        for (const pid of processesOfThisTest(state.marker, state.folder, exclude)) {
            try {
                process.kill(pid, 'SIGKILL');
            } catch {}
        }
    }
    await stopChild(state.xvfb, 5_000);
    if (state.folder)
        fs.rmSync(state.folder, { recursive: true, force: true });
}

// ---- Entry

if (!executable || !fs.existsSync(executable)) {
    console.log(`# usage: node sdk_client_test.mjs <ploverkit executable> [<node_modules>]`);
    process.exit(1);
}
if (!fs.existsSync(path.join(nodeModules, '@modelcontextprotocol/sdk/package.json'))) {
    console.log(`# the MCP SDK is not installed in ${nodeModules}: run scripts/setup`);
    process.exit(1);
}
for (const tool of ['Xvfb', 'xdotool']) {
    if (!onPath(tool)) {
        console.log(`# ${tool} is not installed: run scripts/setup`);
        process.exit(1);
    }
}

const state = { serverErrors: '' };
let cleaning = null;
const cleanUpOnce = () => (cleaning ??= cleanUp(state));
// Interrupted (CTest's own time-out, Ctrl-C): still leave nothing behind.
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP'])
    process.once(signal, () => {
        console.log(`# interrupted by ${signal}`);
        cleanUpOnce().finally(() => process.exit(1));
    });

let failed = false;
let watchdog;
try {
    await Promise.race([
        main(state),
        new Promise((_, reject) => {
            watchdog = setTimeout(() => reject(new Error('the test took too long')),
                kOverallDeadlineMs);
        }),
    ]);
} catch (error) {
    failed = true;
    console.log(`# ${error?.stack ?? error}`);
    if (state.serverErrors)
        console.log(`# server's standard error:\n${state.serverErrors.slice(-4000)}`);
} finally {
    clearTimeout(watchdog);
    await cleanUpOnce();
}
console.log(`1..${checkNumber}`);
console.log(failed ? '# FAILED' : '# all checks passed');
process.exit(failed ? 1 : 0);
