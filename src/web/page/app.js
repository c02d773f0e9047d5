// The phone page: search as the guest types, order with a tap, and a queue that refreshes itself.
// Catalog text is only ever placed with textContent.
'use strict';
(function () {
  const $ = (id) => document.getElementById(id);
  const hints = { title: '輸入歌名裡的字', singer: '輸入歌星的名字', number: '輸入曲目編號' };
  // The chart and the new songs: whole lists, nothing to type.
  const lists = { chart: { path: 'api/chart', empty: '最近還沒有人唱' }, new: { path: 'api/new', empty: '最近沒有新歌' } };
  const search = { by: 'title', text: '', offset: 0, more: false, loading: false, serial: 0 };
  let typingTimer = 0;
  let toastTimer = 0;
  let lastQueue = '';

  function call(path, options) {
    return fetch(path, Object.assign({ cache: 'no-store' }, options)).then((response) =>
      response.json().catch(() => ({})).then((body) => ({ status: response.status, body: body })));
  }

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function toast(text, bad) {
    const box = $('toast');
    box.textContent = text;
    box.classList.toggle('bad', !!bad);
    box.classList.add('show');
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => box.classList.remove('show'), 2500);
  }

  function songRow(song) {
    const row = element('li');
    const title = element('span', 'title', song.name);
    title.appendChild(element('span', 'singer', song.singer));
    row.appendChild(element('span', 'num', song.num));
    row.appendChild(title);
    if (song.note) row.appendChild(element('span', 'note', song.note));
    row.appendChild(element('span', 'order', '點歌'));
    row.addEventListener('click', () => order(song));
    return row;
  }

  // An id of its own for each order: an order sent again after its answer was lost is answered as the
  // first time and not ordered twice. (The page is plain HTTP: crypto.randomUUID is not there.)
  function orderId() {
    const bytes = new Uint8Array(16);
    crypto.getRandomValues(bytes);
    return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  }

  function order(song) {
    const body = JSON.stringify({ num: song.num, id: orderId() });
    const send = () => call('api/order', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: body,
    });
    const answered = (answer) => {
      if (answer.status === 201) toast('成功點入:' + answer.body.label, false);
      else toast(answer.body.message || '點歌失敗, 請再試一次', true);
      refreshQueue();
    };
    // No answer came: the same order once more, which the station orders at most once.
    send().catch(() => new Promise((resolve) => setTimeout(resolve, 1000)).then(send))
      .then(answered, () => toast('連不上點歌機, 請再試一次', true));
  }

  function runSearch(fresh) {
    if (fresh) {
      search.serial += 1;
      search.offset = 0;
      search.more = false;
      search.loading = false;
      $('songs').replaceChildren();
    }
    if (lists[search.by]) {
      showList(lists[search.by]);
      return;
    }
    const text = search.text.trim();
    if (!text) {
      $('status').textContent = hints[search.by] + ', 點一下就點歌';
      return;
    }
    if (search.loading) return;
    search.loading = true;
    const serial = search.serial;
    $('status').textContent = '搜尋中…';
    const query = 'api/search?by=' + search.by + '&offset=' + search.offset + '&q=' + encodeURIComponent(text);
    call(query).then((answer) => {
      if (serial !== search.serial) return;
      search.loading = false;
      if (answer.status !== 200) {
        $('status').textContent = answer.body.message || '搜尋失敗';
        return;
      }
      const list = $('songs');
      for (const song of answer.body.songs) list.appendChild(songRow(song));
      search.offset += answer.body.songs.length;
      search.more = answer.body.more;
      $('status').textContent = search.more ? '往下捲動看更多' :
        (search.offset ? '共 ' + search.offset + ' 首' : '找不到這樣的歌');
      if (search.more) loadMoreIfNear();
    }, () => {
      if (serial !== search.serial) return;
      search.loading = false;
      $('status').textContent = '連不上點歌機';
    });
  }

  function showList(list) {
    const serial = search.serial;
    $('status').textContent = '載入中…';
    call(list.path).then((answer) => {
      if (serial !== search.serial) return;
      if (answer.status !== 200) {
        $('status').textContent = answer.body.message || '載入失敗';
        return;
      }
      for (const song of answer.body.songs) $('songs').appendChild(songRow(song));
      $('status').textContent = answer.body.songs.length ? '共 ' + answer.body.songs.length + ' 首' : list.empty;
    }, () => {
      if (serial === search.serial) $('status').textContent = '連不上點歌機';
    });
  }

  function loadMoreIfNear() {
    if (!search.more || search.loading || $('search-view').hidden) return;
    const rest = document.documentElement.scrollHeight - window.scrollY - window.innerHeight;
    if (rest < 600) runSearch(false);
  }

  function refreshQueue() {
    call('api/queue').then((answer) => {
      if (answer.status !== 200) return;
      const text = JSON.stringify(answer.body);
      if (text === lastQueue) return;
      lastQueue = text;
      $('queue-count').textContent = String(answer.body.total);
      const list = $('queue-list');
      list.replaceChildren();
      answer.body.songs.forEach((label, i) => {
        const row = element('li', i === 0 ? 'now' : '');
        row.appendChild(element('span', 'pos', i === 0 ? '唱' : String(i + 1)));
        row.appendChild(element('span', 'title', label));
        list.appendChild(row);
      });
      $('queue-empty').hidden = answer.body.total > 0;
    }, () => {});
  }

  function showTab(queue) {
    $('search-view').hidden = queue;
    $('queue-view').hidden = !queue;
    $('tab-search').classList.toggle('on', !queue);
    $('tab-queue').classList.toggle('on', queue);
    if (!queue) loadMoreIfNear();
  }

  document.querySelectorAll('.modes button').forEach((button) => {
    button.addEventListener('click', () => {
      document.querySelectorAll('.modes button').forEach((b) => {
        b.classList.toggle('on', b === button);
        b.setAttribute('aria-checked', String(b === button));
      });
      search.by = button.dataset.by;
      $('q').hidden = !!lists[search.by];
      $('q').placeholder = hints[search.by] || '';
      $('q').inputMode = search.by === 'number' ? 'numeric' : 'text';
      showTab(false);
      runSearch(true);
      if (!lists[search.by]) $('q').focus();
    });
  });
  $('q').addEventListener('input', (event) => {
    if (event.isComposing) return;
    search.text = $('q').value;
    clearTimeout(typingTimer);
    typingTimer = setTimeout(() => { showTab(false); if (!lists[search.by]) runSearch(true); }, 150);
  });
  $('q').addEventListener('compositionend', () => {
    search.text = $('q').value;
    runSearch(true);
  });
  $('q').addEventListener('keydown', (event) => { if (event.key === 'Enter') $('q').blur(); });
  $('tab-search').addEventListener('click', () => showTab(false));
  $('tab-queue').addEventListener('click', () => showTab(true));
  window.addEventListener('scroll', loadMoreIfNear, { passive: true });

  refreshQueue();
  setInterval(refreshQueue, 1000);
})();
