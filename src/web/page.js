'use strict';
// Fills the page from status.json and history.json every few seconds, without a reload.
// Every text from the server goes in through textContent: a name is shown as the server sent
// it and never read as markup.
(function () {
    const pollMs = 3000;
    const historyLimit = 50;
    const byId = (id) => document.getElementById(id);
    let lastAnswer = null;
    let updates = 0;

    // "2026-12-18T12:00:00+01:00" as the server's clock reads it: "2026-12-18 12:00:00".
    function when(iso) {
        return iso ? iso.slice(0, 10) + ' ' + iso.slice(11, 19) : 'never';
    }
    function time(iso) {
        return iso ? iso.slice(11, 19) : '';
    }
    function put(id, value) {
        byId(id).textContent = value == null ? '' : String(value);
    }
    function cell(row, value, className) {
        const td = document.createElement('td');
        td.textContent = value == null ? '' : String(value);
        if (className)
            td.className = className;
        row.appendChild(td);
    }
    function fill(tableId, emptyId, items, makeRow) {
        const rows = document.createDocumentFragment();
        for (const item of items) {
            const tr = document.createElement('tr');
            makeRow(tr, item);
            rows.appendChild(tr);
        }
        document.querySelector('#' + tableId + ' tbody').replaceChildren(rows);
        byId(emptyId).hidden = items.length > 0;
    }

    function showStatus(s) {
        put('server', s.server);
        const health = byId('health');
        health.textContent = s.health === 'unknown' ? 'Server not checked yet'
            : 'Server ' + s.health + (s.healthSince ? ' since ' + when(s.healthSince) : '');
        health.className = 'health ' + s.health.replace(/ /g, '-');
        put('map', s.map);
        put('playerCount', s.playerCount);
        put('playersAtMost', s.playersAtMost);
        put('lastGoodScan', when(s.lastGoodScan));
        put('lastCheck', when(s.lastCheck));
        put('counts', s.counts.text.replace(/^Since start: /, ''));
        put('version', s.version);
        put('now', when(s.now));
        fill('players', 'noPlayers', s.players, (tr, p) => {
            if (p.status !== 'Ok')
                tr.className = p.status.startsWith('Kicked') ? 'kicked' : 'marked';
            cell(tr, p.slot, 'number');
            cell(tr, p.name, 'name');
            cell(tr, p.ping, 'number');
            cell(tr, p.score, 'number');
            cell(tr, p.address);
            cell(tr, time(p.joined));
            cell(tr, p.status, 'status');
            cell(tr, p.warnings > 0 ? p.warnings + '/' + s.pingPasses : '', 'number');
        });
    }

    function showHistory(h) {
        fill('history', 'noHistory', h.entries, (tr, e) => {
            tr.className = 'action-' + e.action.replace(/ /g, '-');
            cell(tr, when(e.when));
            cell(tr, e.action);
            cell(tr, e.slot, 'number');
            cell(tr, e.name, 'name');
            cell(tr, e.address);
            cell(tr, e.reason);
        });
    }

    // An image, not markup taken into the page: nothing in the picture can run as script.
    function showDay() {
        const image = byId('dayImage');
        image.onload = () => { byId('day').hidden = false; };
        image.src = '/day.svg?n=' + updates;
    }

    async function fetchJson(path) {
        const response = await fetch(path, {credentials: 'same-origin', cache: 'no-store'});
        if (response.status === 401)
            throw new Error('unauthorised');
        if (!response.ok)
            throw new Error('HTTP ' + response.status);
        return response.json();
    }

    async function refresh() {
        const link = byId('link');
        try {
            const [status, history] = await Promise.all(
                [fetchJson('/status.json'), fetchJson('/history.json?limit=' + historyLimit)]);
            showStatus(status);
            showHistory(history);
            showDay();
            lastAnswer = new Date();
            link.hidden = true;
            document.body.dataset.updates = String(++updates);
        } catch (error) {
            link.hidden = false;
            if (error.message === 'unauthorised')
                link.textContent = 'Not let in: open the page\u2019s address with its token again.';
            else
                link.textContent = 'No answer from Brimvale'
                    + (lastAnswer ? ' since ' + lastAnswer.toLocaleTimeString() : '') + '; trying again.';
        } finally {
            setTimeout(refresh, pollMs);
        }
    }

    refresh();
})();
